// The "app" command group: the program's identity, and the registry of application-level
// event listeners.
//
// Command            Arguments                                 Answer
// version            none                                      string: "1.0.0"
// name               none                                      string: "Velmar"
// halvo_version      none                                      string: the shell's own version
// identifier         none                                      string: "com.velmar.app"
// bundle_type        none                                      "deb", or null when not packaged
// register_listener  {"event": str, "handler": u32}            listener id (number)
// remove_listener    {"id": u32, "event"?: str}                null
//
// "handler" is the page's callback id that receives the event. remove_listener fails with
// "Unknown listener id N" for an id that is not registered, and when "event" is given and is not
// the listener's event. Every other command of the group is declined.
//
// The bundle type comes from the build: the Debian packaging build configures with
// -DVELMAR_BUNDLE_TYPE=deb; every other build leaves it empty (null).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "config/app_settings.hpp"
#include "config/package_details.hpp"
#include "lib/command_group.hpp"
#include "lib/result.hpp"

namespace velmar::host::groups {

struct AppListener {
  uint32_t id = 0;
  std::string event;
  uint32_t handler = 0;       // the page's callback id
  std::string webview_label;  // the web view that registered it
  friend bool operator==(const AppListener&, const AppListener&) = default;
};

// Thread-safe. Ids come from an atomic counter starting at 1.
class AppListenerRegistry {
 public:
  uint32_t add(std::string event, uint32_t handler, std::string webview_label);
  Result<void> remove(uint32_t id, const std::optional<std::string>& event);
  // The listeners of `event`, in registration order, for the shell to deliver to.
  std::vector<AppListener> listeners_of(std::string_view event) const;
  // Forgets every listener of a web view that has gone.
  void drop_webview(std::string_view webview_label);

 private:
  mutable std::mutex mutex_;
  std::map<uint32_t, AppListener> listeners_;
  std::atomic<uint32_t> next_{1};
};

// What the group reports besides the package details and settings.
struct ShellFacts {
  std::string shell_version;               // halvo_version
  std::optional<std::string> bundle_type;  // bundle_type
  // The facts of this build: the project version, and VELMAR_BUNDLE_TYPE when set.
  static ShellFacts of_this_build();
};

class AppGroup final : public CommandGroup {
 public:
  AppGroup(config::PackageDetails package, config::AppSettings settings, ShellFacts facts,
           std::shared_ptr<AppListenerRegistry> listeners);

  std::string_view name() const override { return "app"; }
  bool handle(Invocation& invocation) override;

  const std::shared_ptr<AppListenerRegistry>& listeners() const { return listeners_; }

 private:
  config::PackageDetails package_;
  config::AppSettings settings_;
  ShellFacts facts_;
  std::shared_ptr<AppListenerRegistry> listeners_;
};

}  // namespace velmar::host::groups
