// The compiled-in permission table: which command keys ("plugin:" + group + "|" + command) pages
// may run, from which windows and web views, for which kind of origin. Built once at start-up,
// read-only afterwards.
// (The catalogue, the tables and the lookups are filled in with the table itself.)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmar::config {

struct LocalContext {
  friend bool operator==(const LocalContext&, const LocalContext&) = default;
};
struct RemoteContext {
  std::string url_pattern;  // URL Pattern source text
  friend bool operator==(const RemoteContext&, const RemoteContext&) = default;
};
using GrantContext = std::variant<LocalContext, RemoteContext>;

struct CommandGrant {
  GrantContext context;
  std::vector<std::string> window_patterns;   // globs over the whole window label
  std::vector<std::string> webview_patterns;  // globs over the whole web view label
  std::optional<uint64_t> scope_key;
  friend bool operator==(const CommandGrant&, const CommandGrant&) = default;
};

class PermissionTable {
 public:
};

PermissionTable build_permission_table();

}  // namespace velmar::config
