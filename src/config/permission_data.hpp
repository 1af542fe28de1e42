// The permission rows resolved at build time (the generated permission_data.cpp defines them).
// Only permission_table.cpp reads them.
#pragma once

#include <span>
#include <string_view>

namespace velmar::config::data {

using Names = std::span<const std::string_view>;

struct PermissionRow {
  std::string_view identifier;
  Names allowed;
  Names denied;
};

struct GroupRow {
  std::string_view key;
  std::string_view default_identifier;
  Names default_members;
  std::span<const PermissionRow> permissions;  // ordered by identifier
};

// One grant of one command key; rows of the same key are adjacent, keys in ascending order.
struct GrantRow {
  std::string_view key;
  bool local;
  std::string_view url_pattern;  // remote context only
  Names windows;
  Names webviews;
};

std::span<const GroupRow> groups();  // ordered by key
std::span<const GrantRow> allowed();
std::span<const GrantRow> denied();

}  // namespace velmar::config::data
