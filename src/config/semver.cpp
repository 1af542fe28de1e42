// Semantic Versioning 2.0.0:
//   version    = core ["-" pre-release] ["+" build]
//   core       = numeric "." numeric "." numeric
//   pre-release = identifier *("." identifier), numeric identifiers without leading zeros
//   build      = identifier *("." identifier), any identifier of [0-9A-Za-z-]
#include "config/semver.hpp"

#include <limits>

namespace velmar::config {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// This is the character set for both pre-release and build identifiers. It has no dot, because
// dots split the identifiers before this test is applied.
bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Returns true on an empty string, so each caller checks for emptiness before calling it.
bool all_digits(std::string_view s) {
  for (char c : s) {
    if (!is_digit(c)) return false;
  }
  return true;
}

// Every parse error quotes the whole input, not only the part at fault, for example invalid
// semantic version "1.02.3": minor number "02" has a leading zero.
Error version_error(std::string_view text, const std::string& reason) {
  return make_error("invalid semantic version \"" + std::string(text) + "\": " + reason);
}

// Parses one numeric part of the core; `what` names it in error texts.
Result<uint64_t> parse_number(std::string_view text, std::string_view part, const char* what) {
  if (part.empty()) return version_error(text, std::string("empty ") + what + " number");
  if (!all_digits(part)) {
    return version_error(
        text, std::string(what) + " number \"" + std::string(part) + "\" is not a decimal number");
  }
  // A lone "0" is allowed, but "07" is refused.
  if (part.size() > 1 && part[0] == '0') {
    return version_error(
        text, std::string(what) + " number \"" + std::string(part) + "\" has a leading zero");
  }
  uint64_t value = 0;
  for (char c : part) {
    const auto digit = static_cast<uint64_t>(c - '0');
    // The bound is checked before each step so that value*10+digit cannot pass the uint64 maximum.
    // With this check 18446744073709551615 parses, while 18446744073709551616 fails at its last
    // digit.
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
      return version_error(
          text, std::string(what) + " number \"" + std::string(part) + "\" is too large");
    }
    value = value * 10 + digit;
  }
  return value;
}

// Checks the dot-separated identifiers of a pre-release (numeric_rules) or build part.
Result<void> check_identifiers(std::string_view text, std::string_view list, bool numeric_rules,
                               const char* what) {
  size_t start = 0;
  // Walks the list one identifier at a time. For "rc.1" it checks "rc" and then "1", and it
  // returns after the last identifier, which has no dot after it.
  while (true) {
    const size_t dot = list.find('.', start);
    const std::string_view id =
        list.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // This catches an empty list and leading, trailing or doubled dots, for example "1.0.0-" or
    // "1.0.0+a..b".
    if (id.empty()) return version_error(text, std::string("empty ") + what + " identifier");
    for (char c : id) {
      if (!is_identifier_char(c)) {
        return version_error(text, std::string(what) + " identifier \"" + std::string(id) +
                                       "\" has a character other than [0-9A-Za-z-]");
      }
    }
    // Only a purely numeric pre-release identifier is refused for a leading zero: "01" fails,
    // while "0a" passes, and so does a build identifier "001".
    if (numeric_rules && id.size() > 1 && id[0] == '0' && all_digits(id)) {
      return version_error(
          text, std::string(what) + " identifier \"" + std::string(id) + "\" has a leading zero");
    }
    if (dot == std::string_view::npos) return {};
    start = dot + 1;
  }
}

}  // namespace

Result<SemVer> SemVer::parse(std::string_view text) {
  if (text.empty()) return version_error(text, "empty text");
  SemVer version;
  std::string_view rest = text;

  // The build part starts at the first "+"; the pre-release at the first "-" before it.
  if (const size_t plus = rest.find('+'); plus != std::string_view::npos) {
    version.build = rest.substr(plus + 1);
    rest = rest.substr(0, plus);
    if (auto ok = check_identifiers(text, version.build, false, "build"); !ok) return ok.error();
  }
  // The search covers only the text before "+", so in "1.0.0-rc+build-5" the "-" in the build part
  // is ignored and the pre-release is "rc".
  if (const size_t dash = rest.find('-'); dash != std::string_view::npos) {
    version.pre_release = rest.substr(dash + 1);
    rest = rest.substr(0, dash);
    if (auto ok = check_identifiers(text, version.pre_release, true, "pre-release"); !ok) {
      return ok.error();
    }
  }

  const size_t dot1 = rest.find('.');
  const size_t dot2 = dot1 == std::string_view::npos ? dot1 : rest.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos || rest.find('.', dot2 + 1) != std::string_view::npos) {
    return version_error(text, "expected major.minor.patch");
  }
  auto major = parse_number(text, rest.substr(0, dot1), "major");
  if (!major) return major.error();
  auto minor = parse_number(text, rest.substr(dot1 + 1, dot2 - dot1 - 1), "minor");
  if (!minor) return minor.error();
  auto patch = parse_number(text, rest.substr(dot2 + 1), "patch");
  if (!patch) return patch.error();
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

// Leaves out "-" and "+" when their parts are empty. For any text that parse accepts, for example
// "1.0.0-rc.1+b", parsing and then calling to_string gives back the same text.
std::string SemVer::to_string() const {
  std::string out =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) out += "-" + pre_release;
  if (!build.empty()) out += "+" + build;
  return out;
}

}  // namespace velmar::config
