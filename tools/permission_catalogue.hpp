// Reads the permission catalogue description (src/config/permissions.catalogue), resolves its
// grants into the allowed and denied tables, and writes them out as C++ rows
// (src/config/permission_data.hpp). Used by the permission_gen build tool and its tests.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.hpp"

namespace velmar::permgen {

struct Permission {
  std::string identifier;
  std::vector<std::string> allowed;
  std::vector<std::string> denied;
};

struct Group {
  std::string key;
  std::vector<std::string> commands;
  bool has_default = false;
  std::vector<std::string> default_members;
  std::map<std::string, Permission> permissions;
  int line = 0;
};

struct GrantSpec {
  std::string set;  // qualified: group key + ":" + set or permission identifier
  bool local = true;
  std::string url_pattern;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  int line = 0;
};

struct Catalogue {
  std::map<std::string, Group> groups;
  std::vector<GrantSpec> grants;
};

struct GrantRow {
  bool local = true;
  std::string url_pattern;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  friend bool operator==(const GrantRow&, const GrantRow&) = default;
};
using GrantRows = std::map<std::string, std::vector<GrantRow>>;  // command key -> grants

struct Resolved {
  Catalogue catalogue;
  GrantRows allowed;
  GrantRows denied;
};

// Parses the description and derives every group's permissions. Fails, naming the line, on
// syntax errors, duplicate groups or commands, and a group without a default set.
Result<Catalogue> parse_catalogue(std::string_view text);

// Resolves the grants. Fails on an unknown group, set or permission, a set that includes
// itself, a remote context whose URL pattern does not compile, and a command key that two
// permissions (or one permission twice) grant within one grant.
Result<Resolved> resolve(Catalogue catalogue);

// "core:window" -> "window"; other keys stay as they are.
std::string group_name(std::string_view group_key);

// The C++ source that defines the rows of src/config/permission_data.hpp.
std::string emit_cpp(const Resolved& resolved);

}  // namespace velmar::permgen
