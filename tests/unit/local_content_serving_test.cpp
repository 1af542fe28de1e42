// Serving the local content scheme: addresses, content keys, look-up with its fallbacks, media
// types and the headers of every response.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "embedded_content.hpp"
#include "host/content_type.hpp"
#include "host/local_content.hpp"
#include "lib/url.hpp"
#include "support/map_content.hpp"

namespace velmar {
std::unique_ptr<ContentSet> sample_content();
std::unique_ptr<ContentSet> policy_content();
}  // namespace velmar

namespace {

using namespace velmar;
using namespace velmar::host;

using Files = MapContent::Files;
std::string body_text(const HttpResponse& response) {
  return std::string(response.body.begin(), response.body.end());
}

// Matches the name exactly and case-sensitively; a second occurrence records a failure, and the
// last value is returned.
std::optional<std::string> header(const HttpResponse& response, std::string_view name) {
  std::optional<std::string> found;
  for (const auto& [key, value] : response.headers) {
    if (key == name) {
      EXPECT_FALSE(found) << "header " << name << " twice";
      found = value;
    }
  }
  return found;
}

// Sets only the content, the origin and the libmagic sniffer; every other field keeps
// LocalContentHandler's defaults.
LocalContentHandler handler_for(const ContentSet& content, std::string origin = "null") {
  LocalContentHandler handler;
  handler.content = &content;
  handler.window_origin = std::move(origin);
  handler.sniff = sniff_with_libmagic;
  return handler;
}

TEST(LocalContent, WindowOriginFollowsTheCreationUrl) {
  struct Case {
    const char* url;
    bool https;
    const char* origin;
  };
  // A data: URL has the opaque origin "null"; the default port 443 is dropped while 8080 stays,
  // and path, query and fragment never count. A custom scheme maps to <scheme>.localhost, under
  // http or https according to the flag, and the flag leaves real http URLs unchanged.
  const Case cases[] = {
      {"data:text/html,<p>hi</p>", false, "null"},
      {"https://dashboard.velmar.example/", false, "https://dashboard.velmar.example"},
      {"https://dashboard.velmar.example:443/a?b#c", false, "https://dashboard.velmar.example"},
      {"http://127.0.0.1:8080/page", false, "http://127.0.0.1:8080"},
      {"http://example.org/", true, "http://example.org"},
      {"halvo://localhost/", false, "http://halvo.localhost"},
      {"halvo://localhost/", true, "https://halvo.localhost"},
      {"assets://localhost/x", false, "http://assets.localhost"},
  };
  for (const Case& c : cases) {
    Result<Url> url = Url::parse(c.url);
    ASSERT_TRUE(url.ok()) << c.url;
    EXPECT_EQ(window_origin(*url, c.https), c.origin) << c.url;
  }
  // local_origin_address gives the same origin that the custom scheme maps to.
  EXPECT_EQ(local_origin_address(false), "http://halvo.localhost");
  EXPECT_EQ(local_origin_address(true), "https://halvo.localhost");
}

TEST(LocalContent, WindowsAddressesBecomeTheCustomSchemeForm) {
  EXPECT_EQ(to_custom_scheme_form("http://halvo.localhost/a/b?q#f", "http"),
            "halvo://localhost/a/b?q#f");
  EXPECT_EQ(to_custom_scheme_form("http://halvo.localhost", "http"), "halvo://localhost");
  EXPECT_EQ(to_custom_scheme_form("https://halvo.other/x", "https"), "halvo://other/x");
  // Another scheme word, another scheme, or an address already in the custom form: unchanged.
  EXPECT_EQ(to_custom_scheme_form("https://halvo.localhost/", "http"), "https://halvo.localhost/");
  EXPECT_EQ(to_custom_scheme_form("http://ipc.localhost/cmd", "http"), "http://ipc.localhost/cmd");
  // halvolocalhost lacks the dot after the scheme name, so it is not matched.
  EXPECT_EQ(to_custom_scheme_form("http://halvolocalhost/", "http"), "http://halvolocalhost/");
  EXPECT_EQ(to_custom_scheme_form("halvo://localhost/", "http"), "halvo://localhost/");
}

TEST(LocalContent, ContentKeys) {
  // Backslashes become slashes, empty and "." segments vanish, and ".." is kept as written; a
  // leading "/" is added and a trailing one removed, giving "/" when nothing is left. Example:
  // "a//b/./c" gives "/a/b/c".
  const std::pair<const char*, const char*> cases[] = {
      {"", "/"},
      {"/", "/"},
      {"index.html", "/index.html"},
      {"/docs/guide/", "/docs/guide"},
      {"docs\\guide\\page.html", "/docs/guide/page.html"},
      {"a//b/./c", "/a/b/c"},
      {"./../x/..", "/../x/.."},
      {"\\/.\\", "/"},
  };
  for (const auto& [path, key] : cases) EXPECT_EQ(content_key(path), key) << path;
}

TEST(LocalContent, LookUpFallsBackThroughPageAndFolderToTheIndex) {
  struct Case {
    Files files;
    const char* url;
    const char* body;
  };
  // Each of the first four cases removes the file that won the case before, so every step of the
  // fallback order is shown.
  const Case cases[] = {
      // /about: about itself, then about.html, then about/index.html, then index.html.
      {{{"/about", "A"}, {"/about.html", "B"}, {"/index.html", "I"}},
       "halvo://localhost/about",
       "A"},
      {{{"/about.html", "B"}, {"/about/index.html", "C"}, {"/index.html", "I"}},
       "halvo://localhost/about",
       "B"},
      {{{"/about/index.html", "C"}, {"/index.html", "I"}}, "halvo://localhost/about", "C"},
      {{{"/index.html", "I"}}, "halvo://localhost/about", "I"},
      // One trailing "/" goes before the look-up.
      {{{"/about.html", "B"}, {"/index.html", "I"}}, "halvo://localhost/about/", "B"},
      // The root, with and without "/".
      {{{"/index.html", "I"}}, "halvo://localhost", "I"},
      {{{"/index.html", "I"}}, "halvo://localhost/", "I"},
      // Percent escapes are decoded: a space in the name.
      {{{"/a b.css", "S"}, {"/index.html", "I"}}, "halvo://localhost/a%20b.css", "S"},
      // Neither the query nor the fragment changes what is served.
      {{{"/x.html", "X"}, {"/index.html", "I"}}, "halvo://localhost/x?y=/index.html#z", "X"},
      {{{"/x.html", "X"}, {"/index.html", "I"}}, "halvo://localhost/x#?nothing", "X"},
      // Any other host under the scheme takes the empty path: the index.
      {{{"/about.html", "B"}, {"/index.html", "I"}}, "halvo://other/about", "I"},
  };
  // A fresh MapContent for each case, so the files of one case never serve another.
  for (const Case& c : cases) {
    MapContent content(c.files);
    HttpResponse response = serve_local_content(handler_for(content), c.url);
    // Every case has an index.html, so every answer is 200.
    EXPECT_EQ(response.status, 200) << c.url;
    EXPECT_EQ(body_text(response), c.body) << c.url;
  }
}

TEST(LocalContent, MediaTypeComesFromTheRequestPath) {
  MapContent content(Files{{"/about.html", "<p>about</p>"},
                           {"/a b.css", "body { margin: 0 }"},
                           {"/data.json", "{\"a\": 1}"},
                           {"/index.html", "<p>index</p>"}});
  const std::pair<const char*, const char*> cases[] = {
      // Found as about.html, typed by "about", which has no ".": the fallback.
      {"halvo://localhost/about", "text/html"},
      {"halvo://localhost/a%20b.css", "text/css"},
      {"halvo://localhost/data.json", "application/json"},
      // Served from index.html but typed by the path asked for.
      {"halvo://localhost/missing.mjs", "text/javascript"},
  };
  // The type depends on the path asked for, not on the file the fallbacks found.
  for (const auto& [url, type] : cases) {
    HttpResponse response = serve_local_content(handler_for(content), url);
    EXPECT_EQ(header(response, "Content-Type"), type) << url;
  }
}

TEST(LocalContent, TableByEnding) {
  // Matching is case-sensitive (x.CSS); an unlisted or empty ending gives text/html, and a dot in
  // a folder name, as in v1.2/readme, is not an ending.
  const std::pair<const char*, const char*> cases[] = {
      {"x.bin", "application/octet-stream"},
      {"x.css", "text/css"},
      {"x.less", "text/css"},
      {"x.sass", "text/css"},
      {"x.styl", "text/css"},
      {"x.csv", "text/csv"},
      {"x.html", "text/html"},
      {"x.ico", "image/vnd.microsoft.icon"},
      {"x.js", "text/javascript"},
      {"x.mjs", "text/javascript"},
      {"x.json", "application/json"},
      {"x.jsonld", "application/ld+json"},
      {"x.mp4", "video/mp4"},
      {"x.rtf", "application/rtf"},
      {"x.svg", "image/svg+xml"},
      {"x.txt", "text/plain"},
      {"x.CSS", "text/html"},
      {"x.png", "text/html"},
      {"about", "text/html"},
      {"v1.2/readme", "text/html"},
      {"x.", "text/html"},
  };
  // media_type_by_ending reads only the path's text, never file bytes.
  for (const auto& [path, type] : cases) EXPECT_EQ(media_type_by_ending(path), type) << path;
}

TEST(LocalContent, SnifferAnswerWinsExceptForSvgAndTextPlain) {
  const std::vector<uint8_t> bytes{'x'};
  // Builds a sniffer that returns a fixed answer whatever the bytes are.
  auto says = [](std::optional<std::string> answer) -> Sniffer {
    return [answer](std::span<const uint8_t>) { return answer; };
  };
  // With no ending in "pic", the sniffer's image/png wins over the text/html fallback.
  EXPECT_EQ(choose_media_type("pic", bytes, says("image/png")), "image/png");
  // A text/plain answer does not beat the table's text/css, and no answer falls back to the table
  // too.
  EXPECT_EQ(choose_media_type("x.css", bytes, says("text/plain")), "text/css");
  EXPECT_EQ(choose_media_type("x.css", bytes, says(std::nullopt)), "text/css");
  // An SVG is typed by the table whatever the sniffer makes of its XML declaration.
  EXPECT_EQ(choose_media_type("logo.svg", bytes, says("application/xml")), "image/svg+xml");
  // For .svg, even a binary answer loses to the table.
  EXPECT_EQ(choose_media_type("logo.svg", bytes, says("image/png")), "image/svg+xml");
}

TEST(LocalContent, LibmagicTypesBinaryFormatsAndLeavesTextToTheTable) {
  // libmagic types binary formats by their bytes; for a known text ending, the table's type is
  // used instead of libmagic's answer.
  std::unique_ptr<ContentSet> content = policy_content();
  const std::pair<const char*, const char*> cases[] = {
      {"halvo://localhost/pixel", "image/png"},         // signature, no ending
      {"halvo://localhost/app.js", "text/javascript"},  // libmagic: application/javascript
      {"halvo://localhost/logo.svg", "image/svg+xml"},  // begins with an XML declaration
      {"halvo://localhost/", "text/html"},
  };
  for (const auto& [url, type] : cases) {
    HttpResponse response = serve_local_content(handler_for(*content), url);
    EXPECT_EQ(response.status, 200) << url;
    EXPECT_EQ(header(response, "Content-Type"), type) << url;
  }

  std::unique_ptr<ContentSet> sample = sample_content();
  // sample_content is a second fixture set, with a style sheet, unmatched bytes and an empty text
  // file.
  EXPECT_EQ(header(serve_local_content(handler_for(*sample), "halvo://localhost/styles/site.css"),
                   "Content-Type"),
            "text/css");  // libmagic: text/plain
  // Bytes that match no libmagic signature fall back to the table's .bin entry.
  EXPECT_EQ(header(serve_local_content(handler_for(*sample), "halvo://localhost/data/noise.bin"),
                   "Content-Type"),
            "application/octet-stream");  // matches no signature
  // An empty file still gets its type from the table.
  EXPECT_EQ(header(serve_local_content(handler_for(*sample), "halvo://localhost/docs/empty.txt"),
                   "Content-Type"),
            "text/plain");
}

// Every combination of origin, content set and URL, found or not, must carry exactly one
// Access-Control-Allow-Origin holding the handler's origin.
TEST(LocalContent, EveryResponseCarriesTheWindowOrigin) {
  std::unique_ptr<ContentSet> sample = sample_content();
  MapContent empty(Files{});
  for (const char* origin : {"null", "https://dashboard.velmar.example"}) {
    for (const ContentSet* content :
         {static_cast<const ContentSet*>(sample.get()), static_cast<const ContentSet*>(&empty)}) {
      for (const char* url : {"halvo://localhost/", "halvo://localhost/styles/site.css",
                              "halvo://localhost/nothing/here"}) {
        HttpResponse response = serve_local_content(handler_for(*content, origin), url);
        EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), origin) << url;
      }
    }
  }
}

TEST(LocalContent, EmptyContentSetAnswersNotFoundWithTheDecodedPath) {
  // The product's own content set, which is empty.
  std::unique_ptr<ContentSet> product = embedded_content();
  // The product's content set holds no files, so every request ends in the not-found answer.
  ASSERT_TRUE(product->keys().empty());
  // The message names the decoded path: no path becomes index.html and the query is cut;
  // "//twice/" loses one trailing and one leading "/".
  const std::pair<const char*, const char*> cases[] = {
      {"halvo://localhost", "asset not found: index.html"},
      {"halvo://localhost/", "asset not found: index.html"},
      {"halvo://localhost/a%20b.css?v=1", "asset not found: a b.css"},
      {"halvo://localhost//twice/", "asset not found: /twice"},
      {"halvo://localhost/bad%FF%41",
       "asset not found: bad\xEF\xBF\xBD"
       "A"},
      {"halvo://elsewhere/page", "asset not found: index.html"},
  };
  for (const auto& [url, text] : cases) {
    HttpResponse response =
        serve_local_content(handler_for(*product, "https://dashboard.velmar.example"), url);
    EXPECT_EQ(response.status, 500) << url;
    // Not found is answered with 500, not 404, and the path in plain text.
    EXPECT_EQ(response.reason, "Internal Server Error");
    EXPECT_EQ(body_text(response), text) << url;
    EXPECT_EQ(header(response, "Content-Type"), "text/plain");
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "https://dashboard.velmar.example");
  }
}

TEST(LocalContent, ExtraHeadersComeFirstAndTheShellsOwnWin) {
  MapContent content(Files{{"/index.html", "<p>i</p>"}});
  LocalContentHandler handler = handler_for(content, "null");
  // This name differs from Access-Control-Allow-Origin only in case, yet it is dropped and the
  // handler's origin is used instead.
  handler.extra_headers = {{"X-Frame-Options", "DENY"},
                           {"access-control-allow-origin", "*"},
                           {"Cache-Control", "no-store"}};
  HttpResponse ok = serve_local_content(handler, "halvo://localhost/");
  // Extra headers keep their order and come first; the origin and then Content-Type follow.
  const HeaderList expected = {{"X-Frame-Options", "DENY"},
                               {"Cache-Control", "no-store"},
                               {"Access-Control-Allow-Origin", "null"},
                               {"Content-Type", "text/html"}};
  EXPECT_EQ(ok.headers, expected);

  // Swapping the content on the same handler reaches the not-found branch, which gets the same
  // extra headers with text/plain.
  MapContent empty(Files{});
  handler.content = &empty;
  HttpResponse missing = serve_local_content(handler, "halvo://localhost/");
  const HeaderList expected_missing = {{"X-Frame-Options", "DENY"},
                                       {"Cache-Control", "no-store"},
                                       {"Access-Control-Allow-Origin", "null"},
                                       {"Content-Type", "text/plain"}};
  EXPECT_EQ(missing.headers, expected_missing);
}

TEST(LocalContent, PagesAreRewrittenAsUtf8AndOtherFilesPassUntouched) {
  std::unique_ptr<ContentSet> content = policy_content();
  // The page is served re-encoded as UTF-8, so the expected body shows the converted bytes.
  HttpResponse page = serve_local_content(handler_for(*content), "halvo://localhost/guide/latin1");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(body_text(page),
            "<!doctype html>\n<p>caf\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD ok \xE2\x82\xAC</p>\n");

  // Bytes that are not UTF-8 stay as they are outside pages.
  std::unique_ptr<ContentSet> sample = sample_content();
  HttpResponse raw = serve_local_content(handler_for(*sample), "halvo://localhost/data/bytes.bin");
  ASSERT_EQ(raw.body.size(), 256u);
  // bytes.bin holds the 256 byte values in order, so any rewriting would change some byte.
  for (size_t i = 0; i < raw.body.size(); ++i) ASSERT_EQ(raw.body[i], i);
}

TEST(LocalContent, HandlerFromTheSettings) {
  config::AppSettings settings;
  // Configured response headers appear in the served response.
  settings.response_headers = {{{"X-Test", "1"}}};
  std::unique_ptr<ContentSet> sample = sample_content();
  Result<Url> url = Url::parse("https://dashboard.velmar.example/");
  ASSERT_TRUE(url.ok());
  // The origin header comes from the creation URL, as in WindowOriginFollowsTheCreationUrl.
  LocalContentHandler handler = make_local_content_handler(settings, *sample, *url, false);
  HttpResponse response = serve_local_content(handler, "halvo://localhost/docs/guide/page");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(header(response, "X-Test"), "1");
  EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "https://dashboard.velmar.example");
  EXPECT_EQ(header(response, "Content-Type"), "text/html");
  EXPECT_FALSE(header(response, "Content-Security-Policy"));  // no policy configured
}

}  // namespace
