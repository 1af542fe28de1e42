// Content security policies of locally served pages: the configured policy as a map, nonces for
// the page's placeholders, the content set's script hashes, and the setting that keeps
// directives unchanged.

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "embedded_content.hpp"
#include "host/local_content.hpp"
#include "host/page_policy.hpp"

namespace velmar {
std::unique_ptr<ContentSet> policy_content();
}  // namespace velmar

namespace {

using namespace velmar;
using namespace velmar::host;
using Strings = std::vector<std::string>;

// Fills every byte of the n-th draw with n (1, 2, ...), so the n-th nonce is
// n * 0x0101010101010101 whatever the byte order.
RandomSource counting_random(int* draws) {
  // The lambda keeps only the pointer, so the caller's counter must outlive the source.
  return [draws](std::span<uint8_t> out) -> Result<void> {
    // Counting before filling makes the first draw 1, never 0.
    ++*draws;
    for (uint8_t& b : out) b = static_cast<uint8_t>(*draws);
    return {};
  };
}
std::string nth_nonce(uint64_t n) {
  // For an 8-byte nonce shown in decimal, nth_nonce(1) is "72340172838076673" and nth_nonce(2) is
  // twice that.
  return std::to_string(n * 0x0101010101010101ULL);
}

std::string body_text(const HttpResponse& response) {
  return std::string(response.body.begin(), response.body.end());
}

std::optional<std::string> header(const HttpResponse& response, std::string_view name) {
  // Returns the first header with exactly this name; the comparison is case-sensitive.
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return std::nullopt;
}

Strings matches(const std::string& text, const std::regex& pattern) {
  Strings found;
  // Keeps capture group 1 of every match, in text order.
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
    found.push_back((*it)[1]);
  return found;
}

TEST(PagePolicy, TextIsCutIntoDirectives) {
  struct Case {
    const char* text;
    PolicyMap map;
    const char* rendered;
  };
  // Rendering follows the map's key order, not the text's order: frame-src comes out before
  // upgrade-insecure-requests.
  const Case cases[] = {
      {"default-src 'self'; img-src * data:",
       {{"default-src", {"'self'"}}, {"img-src", {"*", "data:"}}},
       "default-src 'self'; img-src * data:"},
      // Empty pieces (a trailing ";") and doubled spaces carry nothing.
      {"  script-src  'self'   https://a.example ;; ",
       {{"script-src", {"'self'", "https://a.example"}}},
       "script-src 'self' https://a.example"},
      // A directive without sources; a repeated directive counts once, the first time.
      {"upgrade-insecure-requests; frame-src a; frame-src b",
       {{"frame-src", {"a"}}, {"upgrade-insecure-requests", {}}},
       "frame-src a; upgrade-insecure-requests"},
      {"", {}, ""},
  };
  for (const Case& c : cases) {
    // Parsing drops empty pieces and repeated directives; rendering joins sources with one space
    // and directives with "; ".
    EXPECT_EQ(policy_from_text(c.text), c.map) << c.text;
    EXPECT_EQ(render_policy(c.map), c.rendered) << c.text;
  }
}

TEST(PagePolicy, KeepUnchangedSwitchOrList) {
  EXPECT_FALSE(keeps_directive_unchanged(false, "script-src"));
  EXPECT_TRUE(keeps_directive_unchanged(true, "style-src"));
  // The setting is either one switch for all directives or a list of directive names.
  const config::KeepPagePolicyUnchanged listed = Strings{"style-src"};
  EXPECT_TRUE(keeps_directive_unchanged(listed, "style-src"));
  EXPECT_FALSE(keeps_directive_unchanged(listed, "script-src"));
}

TEST(PagePolicy, NoncesInPageOrderAfterSelfThenHashes) {
  int draws = 0;
  std::string page =
      "<script nonce=\"__HALVO_SCRIPT_NONCE__\"></script><style nonce=\"__HALVO_STYLE_NONCE__\">"
      "</style><script nonce=\"__HALVO_SCRIPT_NONCE__\"></script>";
  const Strings hashes = {"'sha256-one='", "'md5-no='", "sha384-unquoted=", "'sha512-two='",
                          "'sha384-three='"};
  const config::ContentSecurityPolicy policy =
      PolicyMap{{"default-src", {"'none'"}}, {"script-src", {"https://cdn.example", "'self'"}}};
  // Trace: the script placeholders are drawn first, in page order, taking nonces 1 and 2, and the
  // style placeholder then takes 3. script-src keeps its sources and gains the nonces, then the
  // quoted sha256, sha384 and sha512 hashes; the md5 entry and the unquoted entry are dropped.
  // style-src is absent, so it is created with 'self'.
  Result<std::string> header_value =
      apply_page_policy(page, policy, false, hashes, counting_random(&draws));
  ASSERT_TRUE(header_value.ok()) << header_value.error().message;
  EXPECT_EQ(*header_value, "default-src 'none'; script-src https://cdn.example 'self' 'nonce-" +
                               nth_nonce(1) + "' 'nonce-" + nth_nonce(2) +
                               "' 'sha256-one=' 'sha512-two=' 'sha384-three='; " +
                               "style-src 'self' 'nonce-" + nth_nonce(3) + "'");
  // The page is rewritten in place through the reference.
  EXPECT_EQ(page, "<script nonce=\"" + nth_nonce(1) + "\"></script><style nonce=\"" + nth_nonce(3) +
                      "\"></style><script nonce=\"" + nth_nonce(2) + "\"></script>");
}

TEST(PagePolicy, WithoutNoncesOrHashesThePolicyIsOnlyRewritten) {
  int draws = 0;
  std::string page = "<p>plain</p>";
  Result<std::string> value = apply_page_policy(
      page, std::string("img-src  *;  default-src 'self';"), false, {}, counting_random(&draws));
  ASSERT_TRUE(value.ok());
  // Doubled spaces and the trailing ";" vanish, and directives come out in key order; no nonce is
  // drawn.
  EXPECT_EQ(*value, "default-src 'self'; img-src *");
  EXPECT_EQ(page, "<p>plain</p>");
  EXPECT_EQ(draws, 0);
}

TEST(PagePolicy, KeptDirectivesKeepTheirPlaceholders) {
  const std::string original =
      "<script nonce=\"__HALVO_SCRIPT_NONCE__\"></script><style nonce=\"__HALVO_STYLE_NONCE__\">";
  const Strings hashes = {"'sha256-one='"};
  const config::ContentSecurityPolicy policy = std::string("default-src 'self'");
  int draws = 0;

  std::string page = original;
  // true keeps every directive: the policy passes through unchanged and the placeholders stay.
  Result<std::string> all = apply_page_policy(page, policy, true, hashes, counting_random(&draws));
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(*all, "default-src 'self'");
  EXPECT_EQ(page, original);
  EXPECT_EQ(draws, 0);

  page = original;
  // With script-src kept, its placeholder stays and no nonce is drawn for it, so the style nonce
  // is draw 1. The hash is not added either, and the output has no script-src at all.
  Result<std::string> scripts_kept =
      apply_page_policy(page, policy, config::KeepPagePolicyUnchanged(Strings{"script-src"}),
                        hashes, counting_random(&draws));
  ASSERT_TRUE(scripts_kept.ok());
  EXPECT_EQ(*scripts_kept, "default-src 'self'; style-src 'self' 'nonce-" + nth_nonce(1) + "'");
  EXPECT_EQ(page, "<script nonce=\"__HALVO_SCRIPT_NONCE__\"></script><style nonce=\"" +
                      nth_nonce(1) + "\">");
}

TEST(PagePolicy, ServedPageGetsFreshNoncesAndItsScriptHashes) {
  std::unique_ptr<ContentSet> content = policy_content();
  const Strings page_hashes = content->script_hashes("/index.html");
  // The hashes come from the content set, page by page, not from the settings.
  ASSERT_EQ(page_hashes.size(), 2u);  // the fixture's two inline scripts

  config::AppSettings settings;
  settings.content_security_policy = std::string("default-src 'self'; script-src 'self'");
  Result<Url> url = Url::parse("https://dashboard.velmar.example/");
  ASSERT_TRUE(url.ok());
  LocalContentHandler handler = make_local_content_handler(settings, *content, *url, false);

  const std::regex script_nonce("<script nonce=\"([0-9]+)\">");
  const std::regex style_nonce("<style nonce=\"([0-9]+)\">");
  std::set<std::string> seen;
  // The same page is served twice; each response must draw new nonces, so four distinct script
  // nonces are seen.
  for (int round = 0; round < 2; ++round) {
    HttpResponse response = serve_local_content(handler, "halvo://localhost/");
    ASSERT_EQ(response.status, 200) << body_text(response);
    const std::string body = body_text(response);
    // Every placeholder in the page has been replaced.
    EXPECT_EQ(body.find("__HALVO_"), std::string::npos);
    const Strings scripts = matches(body, script_nonce);
    const Strings styles = matches(body, style_nonce);
    ASSERT_EQ(scripts.size(), 2u);
    ASSERT_EQ(styles.size(), 1u);
    EXPECT_NE(scripts[0], scripts[1]);
    // The header lists the nonces as they were written into the body, then the page's two hashes
    // in the order script_hashes returned them.
    EXPECT_EQ(header(response, "Content-Security-Policy"),
              "default-src 'self'; script-src 'self' 'nonce-" + scripts[0] + "' 'nonce-" +
                  scripts[1] + "' " + page_hashes[0] + " " + page_hashes[1] +
                  "; style-src 'self' 'nonce-" + styles[0] + "'");
    EXPECT_EQ(header(response, "Content-Type"), "text/html");
    seen.insert(scripts.begin(), scripts.end());
  }
  EXPECT_EQ(seen.size(), 4u) << "nonces are drawn afresh for every response";

  // Only pages are rewritten: a style sheet keeps its placeholder and gets no policy.
  HttpResponse sheet = serve_local_content(handler, "halvo://localhost/theme.css");
  EXPECT_NE(body_text(sheet).find("__HALVO_STYLE_NONCE__"), std::string::npos);
  EXPECT_FALSE(header(sheet, "Content-Security-Policy"));
}

TEST(PagePolicy, RandomFailureAnswersWithItsText) {
  std::unique_ptr<ContentSet> content = policy_content();
  // Built by hand so that the random source can be replaced; no sniffer is set.
  LocalContentHandler handler;
  handler.content = content.get();
  handler.window_origin = "null";
  handler.policy = std::string("default-src 'self'");
  handler.random = [](std::span<uint8_t>) -> Result<void> {
    return make_error("random generator failed: no entropy");
  };
  HttpResponse response = serve_local_content(handler, "halvo://localhost/index.html");
  // A failed draw gives 500 with the error's text as a plain body; the origin header is still
  // sent, but no policy.
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(body_text(response), "random generator failed: no entropy");
  EXPECT_EQ(header(response, "Content-Type"), "text/plain");
  EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "null");
  EXPECT_FALSE(header(response, "Content-Security-Policy"));
}

}  // namespace
