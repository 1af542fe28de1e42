/*
 * Tests URL pattern matching. UrlPattern::parse compiles a pattern, Url::parse reads a URL, and
 * matches compares them component by component. Scheme and host compare without case, '*' spans
 * any run including dots and slashes, and ':name' covers exactly one host label or path segment.
 * Default ports count as equal, and a backslash escapes '*'.
 */
#include "access/url_pattern.hpp"

#include <gtest/gtest.h>

namespace velmar::access {
namespace {

struct PatternCase {
  const char* pattern;
  const char* url;
  bool matches;
};

TEST(UrlPattern, MatchesUrlsComponentByComponent) {
  // A pattern without a path matches any path and ignores the search. Given a search, an omitted
  // pathname means "/"; given a hash, an omitted search means empty. So "?q" before "#top" fails.
  const PatternCase cases[] = {
      {"https://dashboard.example.com/*", "https://dashboard.example.com/", true},
      {"https://dashboard.example.com/*", "https://dashboard.example.com/a/b?q=1#h", true},
      {"https://dashboard.example.com/*", "http://dashboard.example.com/", false},
      {"https://dashboard.example.com/*", "https://dashboard.example.com:8443/", false},
      {"https://dashboard.example.com/*", "https://evil.example.com/", false},
      {"https://dashboard.example.com", "https://dashboard.example.com/any/path", true},
      {"HTTPS://Dashboard.Example.com/*", "https://dashboard.example.com/x", true},
      {"https://*.example.com/*", "https://a.b.example.com/", true},
      {"https://*.example.com/*", "https://example.com/", false},
      {"https://*.example.com/*", "https://example.com.evil.org/", false},
      {"https://:sub.example.com/*", "https://a.example.com/", true},
      {"https://:sub.example.com/*", "https://a.b.example.com/", false},
      {"https://example.com/app/:page", "https://example.com/app/home", true},
      {"https://example.com/app/:page", "https://example.com/app/", false},
      {"https://example.com/app/:page", "https://example.com/app/a/b", false},
      {"https://example.com/app/*", "https://example.com/app/a/b", true},
      {"https://example.com/app/*", "https://example.com/App/a", false},
      {"https://example.com/", "https://example.com/?x=1", true},  // search omitted
      {"https://example.com/?x=1", "https://example.com/?x=1", true},
      {"https://example.com/?x=1", "https://example.com/?x=2", false},
      {"https://example.com?x=*", "https://example.com/?x=2", true},  // pathname "/" implied
      {"https://example.com?x=*", "https://example.com/p?x=2", false},
      {"https://example.com/#top", "https://example.com/#top", true},
      {"https://example.com/#top", "https://example.com/?q#top", false},  // search "" implied
      {"https://example.com:443/*", "https://example.com/", true},        // default port
      {"http://localhost:*/*", "http://localhost:5173/", true},
      {"http://localhost:*/*", "http://localhost/", true},
      {"http://localhost:5173/*", "http://localhost:5174/", false},
      {"*://example.com/*", "wss://example.com/", true},
      {"https://example.com/a\\*b", "https://example.com/a*b", true},
      {"https://example.com/a\\*b", "https://example.com/axb", false},
  };
  for (const PatternCase& c : cases) {
    auto pattern = UrlPattern::parse(c.pattern);
    ASSERT_TRUE(pattern.ok()) << c.pattern << ": " << pattern.error().message;
    auto url = Url::parse(c.url);
    ASSERT_TRUE(url.ok()) << c.url;
    EXPECT_EQ(pattern->matches(url.value()), c.matches) << c.pattern << " vs " << c.url;
  }
}

TEST(UrlPattern, UserInformation) {
  auto pattern = UrlPattern::parse("https://admin:*@example.com/*");
  ASSERT_TRUE(pattern.ok()) << pattern.error().message;
  // Built directly rather than parsed, so user information is tested apart from URL parsing.
  // Changing only the username to guest makes the admin:* pattern fail.
  UrlComponents url{"https", "admin", "secret", "example.com", "", "/", "", ""};
  EXPECT_TRUE(pattern->matches(url));
  url.username = "guest";
  EXPECT_FALSE(pattern->matches(url));
  auto parsed = Url::parse("https://admin:pw@example.com/x");
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(url_components(parsed.value()).username, "admin");
  EXPECT_EQ(url_components(parsed.value()).password, "pw");
  EXPECT_TRUE(pattern->matches(parsed.value()));
}

// Refused patterns include regex groups, braces, the + modifier, a repeated name, a non-numeric
// port, an unclosed IPv6 bracket, a trailing backslash, and patterns without a scheme.
TEST(UrlPattern, RefusesWhatItDoesNotSupport) {
  for (const char* bad :
       {"", "example.com/*", "/app/*", "://x", "https://example.com/(\\d+)",
        "https://example.com/{a}", "https://example.com/:id+", "https://example.com/:a/:a",
        "https://example.com:8a/", "https://[::1/", "https://example.com/x\\"}) {
    EXPECT_FALSE(UrlPattern::parse(bad).ok()) << bad;
  }
}

}  // namespace
}  // namespace velmar::access
