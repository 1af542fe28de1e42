// The program's identity as the shell reports it to pages.
#pragma once

#include <string>

#include "config/semver.hpp"

namespace velmar::config {

struct PackageDetails {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
  friend bool operator==(const PackageDetails&, const PackageDetails&) = default;
};

}  // namespace velmar::config
