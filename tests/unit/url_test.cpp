#include "lib/url.hpp"

#include <gtest/gtest.h>

namespace velmar {
namespace {

struct UrlCase {
  const char* text;
  const char* href;
  const char* scheme;
  const char* host;
  std::optional<uint16_t> port;
  const char* path;
  const char* origin;
  bool ip;
};

TEST(Url, ParsesAbsoluteUrls) {
  const UrlCase cases[] = {
      {"https://dashboard.velmar.example/", "https://dashboard.velmar.example/", "https",
       "dashboard.velmar.example", std::nullopt, "/", "https://dashboard.velmar.example", false},
      // Scheme and host are lower-cased; a default port is dropped; an empty path becomes "/".
      {"HTTPS://Dash.Example.ORG:443", "https://dash.example.org/", "https", "dash.example.org",
       std::nullopt, "/", "https://dash.example.org", false},
      {"http://localhost:8080/a/../b", "http://localhost:8080/b", "http", "localhost", 8080, "/b",
       "http://localhost:8080", false},
      {"http://example.org:80/", "http://example.org/", "http", "example.org", std::nullopt, "/",
       "http://example.org", false},
      {"https://example.org:80/", "https://example.org:80/", "https", "example.org", 80, "/",
       "https://example.org:80", false},
      {"http://127.0.0.1:3000/x", "http://127.0.0.1:3000/x", "http", "127.0.0.1", 3000, "/x",
       "http://127.0.0.1:3000", true},
      {"http://[::1]:5173/", "http://[::1]:5173/", "http", "[::1]", 5173, "/", "http://[::1]:5173",
       true},
      {"https://[FE80::1]/", "https://[fe80::1]/", "https", "[fe80::1]", std::nullopt, "/",
       "https://[fe80::1]", true},
      {"http://1.2.3.4.example/", "http://1.2.3.4.example/", "http", "1.2.3.4.example",
       std::nullopt, "/", "http://1.2.3.4.example", false},
      // Custom schemes keep their percent-encoded path as it is.
      {"ipc://localhost/plugin%3Awindow%7Ctitle", "ipc://localhost/plugin%3Awindow%7Ctitle", "ipc",
       "localhost", std::nullopt, "/plugin%3Awindow%7Ctitle", "ipc://localhost", false},
      {"HALVO://LocalHost/a", "halvo://localhost/a", "halvo", "localhost", std::nullopt, "/a",
       "halvo://localhost", false},
      {"socks5://proxy.lan:1080", "socks5://proxy.lan:1080/", "socks5", "proxy.lan", 1080, "/",
       "socks5://proxy.lan:1080", false},
      // Opaque URLs have no host and an opaque origin.
      {"data:text/html,<p>hi</p>", "data:text/html,<p>hi</p>", "data", "", std::nullopt,
       "text/html,<p>hi</p>", "null", false},
      {"About:blank", "about:blank", "about", "", std::nullopt, "blank", "null", false},
      {"file:///tmp/a.html", "file:///tmp/a.html", "file", "", std::nullopt, "/tmp/a.html", "null",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto url = Url::parse(c.text);
    ASSERT_TRUE(url.ok()) << url.error().message;
    EXPECT_EQ(url->href(), c.href);
    EXPECT_EQ(url->scheme(), c.scheme);
    EXPECT_EQ(url->host(), c.host);
    EXPECT_EQ(url->port(), c.port);
    EXPECT_EQ(url->path(), c.path);
    EXPECT_EQ(url->origin(), c.origin);
    EXPECT_EQ(url->host_is_ip(), c.ip);
  }
}

TEST(Url, SplitsQueryAndFragment) {
  auto url = Url::parse("https://a.example/p?x=1&y=2#frag");
  ASSERT_TRUE(url.ok());
  EXPECT_EQ(url->query(), "x=1&y=2");
  EXPECT_EQ(url->fragment(), "frag");
  auto opaque = Url::parse("data:,x?q#f");
  ASSERT_TRUE(opaque.ok());
  EXPECT_EQ(opaque->path(), ",x");
  EXPECT_EQ(opaque->query(), "q");
  EXPECT_EQ(opaque->fragment(), "f");
  // The serialised form keeps the query of a file address too, and reads back as itself.
  auto file = Url::parse("file:///a?x#f?g");
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file->href(), "file:///a?x#f?g");
  EXPECT_EQ(file->query(), "x");
  EXPECT_EQ(Url::parse(file->href()).value(), *file);
  EXPECT_FALSE(*file == Url::parse("file:///a?y#f?g").value());
}

TEST(Url, EqualityFollowsSerializedForm) {
  // A percent-encoded host reads as the host it decodes to.
  EXPECT_EQ(Url::parse("http://1%33/").value(), Url::parse("http://0.0.0.13/").value());
  EXPECT_EQ(Url::parse("http://1%33/").value().host(), "0.0.0.13");
  EXPECT_EQ(Url::parse("HTTPS://A.example:443").value(), Url::parse("https://a.example/").value());
  EXPECT_FALSE(Url::parse("https://a.example/").value() ==
               Url::parse("https://a.example:8443/").value());
}

TEST(Url, RejectsWhatIsNotAnAbsoluteUrl) {
  for (const char* text :
       {"null", "", "/relative/path", "relative", "//host/path", "http:x", "https://a b/",
        "http://x:99999/", "https://a.example/\n", "1http://a/", "data:", " https://a.example/",
        "file:,x", "file:x,y", "http://0%7f/", "http://a%0a.example/",
        "http://a%25b.example/", "http://a%2520b/"}) {
    SCOPED_TRACE(text);
    auto url = Url::parse(text);
    ASSERT_FALSE(url.ok());
    EXPECT_NE(url.error().message.find("invalid URL"), std::string::npos);
  }
}

}  // namespace
}  // namespace velmar
