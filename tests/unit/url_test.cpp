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

TEST(Url, WritesHostsPortsAndPathsCanonically) {
  const std::pair<const char*, const char*> cases[] = {
      // Numeric IPv4 hosts in every form C reads; out-of-range numbers stay names.
      {"http://127.1/", "http://127.0.0.1/"},
      {"http://0x7f.0.0.1/", "http://127.0.0.1/"},
      {"http://2130706433/", "http://127.0.0.1/"},
      {"http://0177.1/", "http://127.0.0.1/"},
      {"http://999.1.1.1/", "http://999.1.1.1/"},
      {"http://4294967296/", "http://4294967296/"},
      {"http://08/", "http://08/"},
      {"http://A%41.example/", "http://aa.example/"},
      // IPv6 literals compressed and in lower case.
      {"http://[0:0::1]:80/", "http://[::1]/"},
      {"http://[::FFFF:1.2.3.4]/", "http://[::ffff:1.2.3.4]/"},
      // Ports: leading zeros, an empty port, the scheme's default.
      {"https://a.example:08080/", "https://a.example:8080/"},
      {"http://a.example:/x", "http://a.example/x"},
      {"wss://a.example:443", "wss://a.example/"},
      // Dot segments go; ".." stops at the root; encoded dots and empty segments stay.
      {"http://a.example/a/b/../../../c", "http://a.example/c"},
      {"http://a.example/./a/./b/..", "http://a.example/a/"},
      {"http://a.example/%2e%2e/x//y", "http://a.example/%2e%2e/x//y"},
      // Empty query and fragment are written as none; user information stays in the address.
      {"http://127.1?#", "http://127.0.0.1/"},
      {"http://user:pw@a.example:8080/x", "http://user:pw@a.example:8080/x"},
      // Special schemes take any number of slashes; a file URL names no host but localhost.
      {"http:/a.example/x", "http://a.example/x"},
      {"file://localhost/x", "file:///x"},
      {"file:/x", "file:///x"},
      // What the engine leaves unencoded in a path or query is kept as it is.
      {"https://a.example/a|b?x={1}^`#f|g", "https://a.example/a|b?x={1}^`#f|g"},
  };
  for (const auto& [text, href] : cases) {
    SCOPED_TRACE(text);
    auto url = Url::parse(text);
    ASSERT_TRUE(url.ok()) << url.error().message;
    EXPECT_EQ(url->href(), href);
    EXPECT_EQ(Url::parse(url->href()).value(), *url);  // reads back as itself
  }
  auto user = Url::parse("http://user:pw@a.example:8080/x").value();
  EXPECT_EQ(user.origin(), "http://a.example:8080");
  EXPECT_EQ(user.host(), "a.example");
}

TEST(Url, RejectsWhatIsNotAnAbsoluteUrl) {
  for (const char* text : {"null",
                           "",
                           "/relative/path",
                           "relative",
                           "//host/path",
                           "http:x",
                           "https://a b/",
                           "http://x:99999/",
                           "https://a.example/\n",
                           "1http://a/",
                           "data:",
                           " https://a.example/",
                           "file:,x",
                           "file:x,y",
                           "http://0%7f/",
                           "http://a%0a.example/",
                           "http://a%25b.example/",
                           "http://a%2520b/",
                           "ipc:/x",
                           "ipc:///x",
                           "ipc://",
                           "http://[fe80::1%25eth0]/",
                           "http://[v1.x]/",
                           "http://[::1/",
                           "http://[::1]x/",
                           "file://host/x",
                           "file:",
                           "http://a.example:65536/",
                           "http://a.example:+80/",
                           "http://a.example:80:80/",
                           "http://a!b/",
                           "http://a@b@c/",
                           "https://a.example/?a b"}) {
    SCOPED_TRACE(text);
    auto url = Url::parse(text);
    ASSERT_FALSE(url.ok());
    EXPECT_NE(url.error().message.find("invalid URL"), std::string::npos);
  }
}

}  // namespace
}  // namespace velmar
