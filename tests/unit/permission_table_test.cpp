/*
 * Checks the compiled-in permission table against its known contents, using one instance shared by
 * every test through a function-local static. It covers the group catalogue and its allow and deny
 * pairs, the stored order of default sets, and the allowed table produced by expanding core's
 * default set. It also covers exact-match lookups, the window label pattern matcher, and the
 * constructor dropping empty grant lists.
 */
#include "config/permission_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace velmar::config {
namespace {

const PermissionTable& table() {
  static const PermissionTable t = build_permission_table();
  return t;
}

// Takes the text between the seven-character "plugin:" prefix and the '|'. For example,
// "plugin:window|title" gives "window".
std::string group_of(const std::string& key) {
  return key.substr(7, key.find('|') - 7);  // after "plugin:"
}

TEST(PermissionTable, CatalogueHoldsElevenGroupsWithAnAllowAndDenyPairPerCommand) {
  const PermissionCatalogue& catalogue = table().catalogue();
  // Of the eleven groups, core holds no permissions itself. It only aggregates other groups'
  // default sets by their full keys.
  ASSERT_EQ(catalogue.size(), 11u);
  size_t commands = 0, permissions = 0;
  for (const auto& [key, group] : catalogue) {
    EXPECT_EQ(group.default_set.identifier, "default") << key;
    permissions += group.permissions.size();
    for (const auto& [id, p] : group.permissions) {
      EXPECT_EQ(p.identifier, id);
      // Each allow permission covers exactly one command and has a deny twin for that same
      // command, both named after the command in kebab case. For example, title pairs allow-title
      // with deny-title.
      if (id.starts_with("allow-")) {
        ++commands;
        ASSERT_EQ(p.allowed_commands.size(), 1u) << id;
        EXPECT_TRUE(p.denied_commands.empty()) << id;
        std::string kebab = p.allowed_commands[0];
        std::replace(kebab.begin(), kebab.end(), '_', '-');
        EXPECT_EQ(id, "allow-" + kebab);
        const auto deny = group.permissions.find("deny-" + kebab);
        ASSERT_NE(deny, group.permissions.end()) << id;
        EXPECT_TRUE(deny->second.allowed_commands.empty());
        EXPECT_EQ(deny->second.denied_commands, p.allowed_commands);
      } else {
        // Deny entries are checked only through their allow twin; here they only need the right
        // prefix.
        EXPECT_TRUE(id.starts_with("deny-")) << id;
      }
    }
  }
  // 160 allow/deny pairs make 320 permissions. core:window alone holds 152 permissions, which is
  // 76 commands, and log holds one pair.
  EXPECT_EQ(commands, 160u);
  EXPECT_EQ(permissions, 320u);
  EXPECT_TRUE(catalogue.at("core").permissions.empty());
  EXPECT_EQ(catalogue.at("core:window").permissions.size(), 152u);
  EXPECT_EQ(catalogue.at("log").permissions.size(), 2u);
}

// Default sets are vectors and must keep the catalogue's order rather than being sorted.
TEST(PermissionTable, DefaultSetsKeepTheirStoredOrder) {
  const PermissionCatalogue& catalogue = table().catalogue();
  EXPECT_EQ(catalogue.at("core").default_set.permissions,
            (std::vector<std::string>{
                "core:path:default", "core:event:default", "core:window:default",
                "core:webview:default", "core:app:default", "core:image:default",
                "core:resources:default", "core:menu:default", "core:tray:default"}));
  EXPECT_EQ(catalogue.at("core:app").default_set.permissions,
            (std::vector<std::string>{"allow-version", "allow-name", "allow-halvo-version",
                                      "allow-identifier", "allow-bundle-type",
                                      "allow-register-listener", "allow-remove-listener"}));
  EXPECT_EQ(catalogue.at("core:webview").default_set.permissions,
            (std::vector<std::string>{"allow-get-all-webviews", "allow-webview-position",
                                      "allow-webview-size", "allow-internal-toggle-devtools"}));
  // The 26-entry window list is spot-checked at its front, at index 17 and at its back rather than
  // listed in full.
  const auto& window = catalogue.at("core:window").default_set.permissions;
  ASSERT_EQ(window.size(), 26u);
  EXPECT_EQ(window.front(), "allow-get-all-windows");
  EXPECT_EQ(window[17], "allow-title");
  EXPECT_EQ(window.back(), "allow-internal-toggle-maximize");
  const auto& menu = catalogue.at("core:menu").default_set.permissions;
  ASSERT_EQ(menu.size(), 22u);
  EXPECT_EQ(menu[17], "allow-set-as-windows-menu-for-nsapp");
  EXPECT_EQ(catalogue.at("log").default_set.permissions, std::vector<std::string>{"allow-log"});
}

TEST(PermissionTable, AllowedTableIsTheCoreDefaultExpansionForLocalMain) {
  const GrantTable& allowed = table().allowed();
  // 7+4+5+22+8+1+11+4+26 = 88, matching the per-group counts below. log is absent because core's
  // default set does not name it.
  EXPECT_EQ(allowed.size(), 88u);
  std::map<std::string, size_t> per_group;
  // Every key holds one grant: the local context, windows limited to main, and the remaining
  // fields empty.
  const CommandGrant expected{LocalContext{}, {"main"}, {}, std::nullopt};
  for (const auto& [key, grants] : allowed) {
    ++per_group[group_of(key)];
    ASSERT_EQ(grants.size(), 1u) << key;
    EXPECT_EQ(grants[0], expected) << key;
  }
  EXPECT_EQ(per_group, (std::map<std::string, size_t>{{"app", 7},
                                                      {"event", 4},
                                                      {"image", 5},
                                                      {"menu", 22},
                                                      {"path", 8},
                                                      {"resources", 1},
                                                      {"tray", 11},
                                                      {"webview", 4},
                                                      {"window", 26}}));
  // The table iterates in sorted key order, so these are the smallest and largest keys by string
  // comparison.
  EXPECT_EQ(allowed.begin()->first, "plugin:app|bundle_type");
  EXPECT_EQ(allowed.rbegin()->first, "plugin:window|title");

  // The keys are exactly what the catalogue's "core" default set names.
  std::set<std::string> expanded;
  const PermissionCatalogue& catalogue = table().catalogue();
  for (const std::string& member : catalogue.at("core").default_set.permissions) {
    // Cutting at the last ':' turns core:window:default into core:window. substr(5) then drops
    // "core:" to form keys such as plugin:window|title.
    const std::string group_key = member.substr(0, member.rfind(':'));
    const PermissionGroup& group = catalogue.at(group_key);
    for (const std::string& id : group.default_set.permissions) {
      for (const std::string& c : group.permissions.at(id).allowed_commands) {
        expanded.insert("plugin:" + group_key.substr(5) + "|" + c);
      }
    }
  }
  std::set<std::string> keys;
  for (const auto& entry : allowed) keys.insert(entry.first);
  // Comparing sets proves the table has no missing and no extra keys relative to the expansion.
  EXPECT_EQ(keys, expanded);
}

TEST(PermissionTable, LookupsAreExact) {
  const PermissionTable& t = table();
  // Lookups match exactly. A different case, a trailing space, a core: prefix or a missing command
  // part all miss, as do commands outside core's default set such as set_title, and groups it
  // never reaches such as log.
  for (const char* in : {"plugin:window|title", "plugin:window|internal_toggle_maximize",
                         "plugin:tray|new", "plugin:webview|internal_toggle_devtools",
                         "plugin:app|halvo_version", "plugin:resources|close"}) {
    EXPECT_NE(t.find_allowed(in), nullptr) << in;
  }
  for (const char* out :
       {"plugin:window|set_title", "plugin:window|close", "plugin:window|start_dragging",
        "plugin:webview|create_webview", "plugin:app|app_show", "plugin:log|log",
        "plugin:window|Title", "plugin:window|title ", "plugin:core:window|title",
        "Plugin:window|title", "plugin:window", "window|title", ""}) {
    EXPECT_EQ(t.find_allowed(out), nullptr) << out;
  }
  // The shipped configuration has no denied commands, no scopes and no app command checks.
  EXPECT_TRUE(t.denied().empty());
  EXPECT_EQ(t.find_denied("plugin:window|title"), nullptr);
  EXPECT_FALSE(t.checks_app_commands());
  EXPECT_TRUE(t.command_scopes().empty());
  EXPECT_TRUE(t.global_scopes().empty());
}

TEST(PermissionTable, TheMainPatternMatchesOnlyMain) {
  // A pattern must match the whole label, case-sensitively, so neither prefixes nor extensions of
  // main match. The last case shows bracket ranges work.
  EXPECT_TRUE(PermissionTable::pattern_matches("main", "main"));
  for (const char* label : {"Main", "main2", "mai", ""}) {
    EXPECT_FALSE(PermissionTable::pattern_matches("main", label)) << label;
  }
  EXPECT_TRUE(PermissionTable::pattern_matches("main-[0-9]", "main-3"));
}

TEST(PermissionTable, EmptyGrantListsAreLeftOut) {
  const CommandGrant any_window{LocalContext{}, {"*"}, {}, std::nullopt};
  GrantTable allowed{{"plugin:a|b", {}}, {"plugin:a|c", {any_window}}};
  // A key with an empty grant list is stored in neither the allowed nor the denied table. The
  // final true turns on app command checks.
  const PermissionTable t({}, allowed, {{"plugin:a|d", {}}}, {}, {}, true);
  EXPECT_EQ(t.find_allowed("plugin:a|b"), nullptr);
  EXPECT_NE(t.find_allowed("plugin:a|c"), nullptr);
  EXPECT_TRUE(t.denied().empty());
  EXPECT_TRUE(t.checks_app_commands());
}

}  // namespace
}  // namespace velmar::config
