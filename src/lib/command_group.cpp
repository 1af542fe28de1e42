/*
 * Keeps command groups in registration order under one mutex, and rejects null groups and repeated
 * names. Each group gets its own settings entry by name. dispatch finds a group by exact name and
 * calls it with the lock still held. A group's initialize or handle must therefore not call back
 * into this registry, because the std::mutex is not recursive.
 */
#include "lib/command_group.hpp"

#include <algorithm>
#include <utility>

namespace velmar {

bool CommandGroupRegistry::add(std::unique_ptr<CommandGroup> group) {
  if (!group) return false;
  std::lock_guard lock(mutex_);
  const std::string_view name = group->name();
  const bool taken =
      std::any_of(groups_.begin(), groups_.end(), [&](const auto& g) { return g->name() == name; });
  if (taken) return false;
  groups_.push_back(std::move(group));
  return true;
}

void CommandGroupRegistry::initialize_all(
    const std::map<std::string, nlohmann::json>& group_settings) {
  // Groups with no settings entry all receive this one static null value.
  static const nlohmann::json kNone;  // null
  std::lock_guard lock(mutex_);
  for (const auto& group : groups_) {
    const auto it = group_settings.find(std::string(group->name()));
    group->initialize(it == group_settings.end() ? kNone : it->second);
  }
}

DispatchResult CommandGroupRegistry::dispatch(std::string_view group, Invocation& invocation) {
  std::lock_guard lock(mutex_);
  for (const auto& g : groups_) {
    if (g->name() == group) {
      // A false from handle means the group exists but declined, which callers see as distinct
      // from NoSuchGroup.
      return g->handle(invocation) ? DispatchResult::Handled : DispatchResult::Declined;
    }
  }
  return DispatchResult::NoSuchGroup;
}

std::vector<std::string> CommandGroupRegistry::names() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  out.reserve(groups_.size());
  for (const auto& g : groups_) out.emplace_back(g->name());
  return out;
}

}  // namespace velmar
