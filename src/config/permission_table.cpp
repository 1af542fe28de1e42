/*
 * Turns the generated permission rows into a PermissionTable. build_permission_table copies each
 * group row into a catalogue entry and each allowed or denied grant row into a grant list under
 * its command key. The constructor then drops any key whose list is empty. Remote grants get their
 * URL Pattern compiled once, through make_remote_context, and lookups are exact finds in the
 * sorted maps.
 */
#include "config/permission_table.hpp"

#include <utility>

#include "access/url_pattern.hpp"
#include "config/permission_data.hpp"
#include "lib/glob.hpp"

namespace velmar::config {
namespace {

std::vector<std::string> to_strings(data::Names names) {
  return std::vector<std::string>(names.begin(), names.end());
}

// The constructor runs this on the tables it is given, so the GrantTable rule that every list is
// non-empty holds for callers' tables too, not only for ones built by to_table.
void drop_empty(GrantTable& table) {
  std::erase_if(table, [](const auto& entry) { return entry.second.empty(); });
}

// The map's std::less<> comparator is transparent, so the string_view key is compared as it is,
// without first building a std::string.
const std::vector<CommandGrant>* find(const GrantTable& table, std::string_view key) {
  const auto it = table.find(key);
  return it == table.end() ? nullptr : &it->second;
}

GrantTable to_table(std::span<const data::GrantRow> rows) {
  GrantTable table;
  for (const data::GrantRow& row : rows) {
    CommandGrant grant;
    if (row.local) {
      grant.context = LocalContext{};
    } else {
      grant.context = make_remote_context(std::string(row.url_pattern));
    }
    grant.window_patterns = to_strings(row.windows);
    grant.webview_patterns = to_strings(row.webviews);
    // Adjacent rows of one key append to the same list in row order, so a key with three rows
    // becomes one entry holding three grants.
    table[std::string(row.key)].push_back(std::move(grant));
  }
  return table;
}

}  // namespace

RemoteContext make_remote_context(std::string url_pattern) {
  RemoteContext context;
  // A parse error is dropped here: compiled stays null, while url_pattern still keeps the source
  // text, so equality and reporting see the text either way.
  if (auto compiled = access::UrlPattern::parse(url_pattern)) {
    context.compiled = std::make_shared<const access::UrlPattern>(std::move(compiled).value());
  }
  context.url_pattern = std::move(url_pattern);
  return context;
}

PermissionTable::PermissionTable(PermissionCatalogue catalogue, GrantTable allowed,
                                 GrantTable denied, CommandScopes command_scopes,
                                 GlobalScopes global_scopes, bool checks_app_commands)
    : catalogue_(std::move(catalogue)),
      allowed_(std::move(allowed)),
      denied_(std::move(denied)),
      command_scopes_(std::move(command_scopes)),
      global_scopes_(std::move(global_scopes)),
      checks_app_commands_(checks_app_commands) {
  drop_empty(allowed_);
  drop_empty(denied_);
}

const std::vector<CommandGrant>* PermissionTable::find_allowed(std::string_view key) const {
  return find(allowed_, key);
}

const std::vector<CommandGrant>* PermissionTable::find_denied(std::string_view key) const {
  return find(denied_, key);
}

bool PermissionTable::pattern_matches(std::string_view pattern, std::string_view label) {
  return glob_match(pattern, label);
}

PermissionTable build_permission_table() {
  PermissionCatalogue catalogue;
  for (const data::GroupRow& row : data::groups()) {
    PermissionGroup group;
    group.default_set.identifier = std::string(row.default_identifier);
    group.default_set.permissions = to_strings(row.default_members);
    for (const data::PermissionRow& p : row.permissions) {
      group.permissions.emplace(
          std::string(p.identifier),
          NamedPermission{std::string(p.identifier), to_strings(p.allowed), to_strings(p.denied)});
    }
    catalogue.emplace(std::string(row.key), std::move(group));
  }
  // In this build, command scopes and global scopes start empty, and commands without a group are
  // not checked against the table.
  return PermissionTable(std::move(catalogue), to_table(data::allowed()), to_table(data::denied()),
                         CommandScopes{}, GlobalScopes{}, /*checks_app_commands=*/false);
}

}  // namespace velmar::config
