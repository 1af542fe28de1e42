// Semantic versions (major.minor.patch[-pre-release][+build]).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace velmar::config {

struct SemVer {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::string pre_release;  // dot-separated identifiers, without the leading "-"
  std::string build;        // dot-separated identifiers, without the leading "+"

  static Result<SemVer> parse(std::string_view text);
  std::string to_string() const;
  friend bool operator==(const SemVer&, const SemVer&) = default;
};

}  // namespace velmar::config
