// The shell's command groups: named handlers that admission dispatches admitted requests to.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/permission_table.hpp"
#include "host/bridge_types.hpp"

namespace velmar {

// One admitted request on its way to a handler. For a group command, request.cmd holds the
// command name alone ("title" for "plugin:window|title").
struct Invocation {
  host::BridgeRequest request;
  std::string webview_label;
  std::string window_label;
  std::vector<config::CommandGrant> admitted;
  host::Replier reply;
};

class CommandGroup {
 public:
  virtual ~CommandGroup() = default;
  virtual std::string_view name() const = 0;
  // Called once after registration with the group's entry of the settings (null when none).
  virtual void initialize(const nlohmann::json& settings) { (void)settings; }
  // Takes the invocation and answers it (now or later, through invocation.reply): true.
  // Declines it, leaving the invocation untouched: false.
  virtual bool handle(Invocation& invocation) = 0;
};

enum class DispatchResult { Handled, NoSuchGroup, Declined };

// The registered groups, in registration order, behind their own lock. Names are unique.
class CommandGroupRegistry {
 public:
  // Fails (returns false) when a group of that name is already registered.
  bool add(std::unique_ptr<CommandGroup> group);
  void initialize_all(const std::map<std::string, nlohmann::json>& group_settings);
  // Finds the group by exact name and hands it the invocation while holding the lock.
  DispatchResult dispatch(std::string_view group, Invocation& invocation);
  std::vector<std::string> names() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<CommandGroup>> groups_;
};

}  // namespace velmar
