// The compiled-in permission table: which command keys ("plugin:" + group + "|" + command) pages
// may run, from which windows and web views, for which kind of origin. Built once at start-up,
// read-only afterwards.
//
// The catalogue and the allowed and denied tables are resolved when the program is built
// (tools/permission_gen from src/config/permissions.catalogue); build_permission_table() turns
// the generated rows into this value.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmar::access {
class UrlPattern;
}

namespace velmar::config {

struct LocalContext {
  friend bool operator==(const LocalContext&, const LocalContext&) = default;
};
struct RemoteContext {
  std::string url_pattern;  // URL Pattern source text
  // The compiled form of url_pattern; null when the text did not compile (it then matches
  // nothing). Two contexts are equal when their source texts are.
  std::shared_ptr<const access::UrlPattern> compiled;
  friend bool operator==(const RemoteContext& a, const RemoteContext& b) {
    return a.url_pattern == b.url_pattern;
  }
};
using GrantContext = std::variant<LocalContext, RemoteContext>;

// A remote context for a URL Pattern source text, compiled once.
RemoteContext make_remote_context(std::string url_pattern);

struct CommandGrant {
  GrantContext context;
  std::vector<std::string> window_patterns;   // globs over the whole window label
  std::vector<std::string> webview_patterns;  // globs over the whole web view label
  std::optional<uint64_t> scope_key;
  friend bool operator==(const CommandGrant&, const CommandGrant&) = default;
};

// A named list of permission identifiers of one group ("core:window:default" in qualified form).
struct PermissionBundle {
  std::string identifier;
  std::vector<std::string> permissions;
  friend bool operator==(const PermissionBundle&, const PermissionBundle&) = default;
};

struct NamedPermission {
  std::string identifier;
  std::vector<std::string> allowed_commands;  // command names without the group
  std::vector<std::string> denied_commands;
  friend bool operator==(const NamedPermission&, const NamedPermission&) = default;
};

struct PermissionGroup {
  PermissionBundle default_set;
  std::map<std::string, NamedPermission, std::less<>> permissions;
  friend bool operator==(const PermissionGroup&, const PermissionGroup&) = default;
};

// Values a command may consult to narrow what it does (allowed and denied entries).
struct ScopeValues {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
  friend bool operator==(const ScopeValues&, const ScopeValues&) = default;
};

using PermissionCatalogue = std::map<std::string, PermissionGroup, std::less<>>;
// Command key -> grants; every list is non-empty.
using GrantTable = std::map<std::string, std::vector<CommandGrant>, std::less<>>;
using CommandScopes = std::map<uint64_t, ScopeValues>;
using GlobalScopes = std::map<std::string, ScopeValues, std::less<>>;

class PermissionTable {
 public:
  PermissionTable() = default;
  // Keys with an empty list of grants are left out of the tables.
  PermissionTable(PermissionCatalogue catalogue, GrantTable allowed, GrantTable denied,
                  CommandScopes command_scopes, GlobalScopes global_scopes,
                  bool checks_app_commands);

  const PermissionCatalogue& catalogue() const { return catalogue_; }
  const GrantTable& allowed() const { return allowed_; }
  const GrantTable& denied() const { return denied_; }
  const CommandScopes& command_scopes() const { return command_scopes_; }
  const GlobalScopes& global_scopes() const { return global_scopes_; }

  // Exact, case-sensitive lookups of a command key; null when the table has no such key.
  const std::vector<CommandGrant>* find_allowed(std::string_view key) const;
  const std::vector<CommandGrant>* find_denied(std::string_view key) const;

  // Whether commands without a group must pass the table as well.
  bool checks_app_commands() const { return checks_app_commands_; }

  // A window or web view label pattern against a label (whole label, case-sensitive; see
  // lib/glob.hpp for the syntax).
  static bool pattern_matches(std::string_view pattern, std::string_view label);

  friend bool operator==(const PermissionTable&, const PermissionTable&) = default;

 private:
  PermissionCatalogue catalogue_;
  GrantTable allowed_;
  GrantTable denied_;
  CommandScopes command_scopes_;
  GlobalScopes global_scopes_;
  bool checks_app_commands_ = false;
};

PermissionTable build_permission_table();

}  // namespace velmar::config
