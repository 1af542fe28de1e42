/*
 * Table tests for SemVer::parse, which splits text into major, minor and patch numbers plus
 * optional pre-release and build strings. Each valid text must round-trip exactly through
 * to_string. Each invalid text must produce an error whose message contains both a specific reason
 * and the whole text in quotes.
 */
#include <gtest/gtest.h>

#include "config/semver.hpp"

namespace velmar::config {
namespace {

TEST(SemVer, ParsesValidVersions) {
  struct Case {
    const char* text;
    SemVer expected;
  };
  const Case cases[] = {
      {"1.0.0", {1, 0, 0, "", ""}},
      {"0.0.0", {0, 0, 0, "", ""}},
      {"10.20.30", {10, 20, 30, "", ""}},
      {"1.0.0-alpha", {1, 0, 0, "alpha", ""}},
      {"1.0.0-alpha.1", {1, 0, 0, "alpha.1", ""}},
      {"1.0.0-0.3.7", {1, 0, 0, "0.3.7", ""}},
      {"1.0.0-x.7.z.92", {1, 0, 0, "x.7.z.92", ""}},
      {"1.0.0-x-y-z.--", {1, 0, 0, "x-y-z.--", ""}},
      {"1.0.0-alpha.0a", {1, 0, 0, "alpha.0a", ""}},  // alphanumeric: leading zero allowed
      {"1.0.0+20130313144700", {1, 0, 0, "", "20130313144700"}},
      {"1.0.0-beta+exp.sha.5114f85", {1, 0, 0, "beta", "exp.sha.5114f85"}},
      {"1.0.0+001", {1, 0, 0, "", "001"}},  // build identifiers may have leading zeros
      {"1.0.0-rc.1+build-1", {1, 0, 0, "rc.1", "build-1"}},
      {"18446744073709551615.0.0", {18446744073709551615ull, 0, 0, "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto version = SemVer::parse(c.text);
    ASSERT_TRUE(version.ok()) << version.error().message;
    EXPECT_EQ(*version, c.expected);
    // The round trip shows identifiers are kept verbatim; for example, "1.0.0+001" keeps its
    // leading zeros in the build part.
    EXPECT_EQ(version->to_string(), c.text);
  }
}

TEST(SemVer, RejectsInvalidTextsWithAReason) {
  struct Case {
    const char* text;
    const char* reason;
  };
  const Case cases[] = {
      {"", "empty text"},
      {"1", "expected major.minor.patch"},
      {"1.2", "expected major.minor.patch"},
      {"1.2.3.4", "expected major.minor.patch"},
      {"1..3", "empty minor number"},
      {"01.0.0", "major number \"01\" has a leading zero"},
      {"1.02.0", "minor number \"02\" has a leading zero"},
      {"1.0.00", "patch number \"00\" has a leading zero"},
      {"v1.0.0", "major number \"v1\" is not a decimal number"},
      {" 1.0.0", "is not a decimal number"},
      {"1.0.0 ", "patch number \"0 \" is not a decimal number"},
      {"18446744073709551616.0.0", "major number \"18446744073709551616\" is too large"},
      {"1.0.0-", "empty pre-release identifier"},
      {"1.0.0-alpha..1", "empty pre-release identifier"},
      {"1.0.0-01", "pre-release identifier \"01\" has a leading zero"},
      {"1.0.0-alpha_beta", "pre-release identifier \"alpha_beta\" has a character other"},
      {"1.0.0+", "empty build identifier"},
      {"1.0.0+a+b", "build identifier \"a+b\" has a character other"},
      {"1.0.0-+build", "empty pre-release identifier"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto version = SemVer::parse(c.text);
    ASSERT_FALSE(version.ok());
    EXPECT_NE(version.error().message.find(c.reason), std::string::npos) << version.error().message;
    EXPECT_NE(version.error().message.find(std::string("\"") + c.text + "\""), std::string::npos);
  }
}

}  // namespace
}  // namespace velmar::config
