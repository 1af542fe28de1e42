// The shell: takes the CompiledContext, owns the command groups, the invoke key and the window
// table, drives a WindowHost and decides what window events mean for the application.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "compiled_context.hpp"
#include "config/app_settings.hpp"
#include "host/bridge/channel_data_queue.hpp"
#include "host/events/event_host_slot.hpp"
#include "lib/command_group.hpp"
#include "lib/result.hpp"
#include "lib/window_host.hpp"

namespace velmar {

// The built-in command groups, in registration order; the last carries streamed channel data
// (the bridge's channel group, which hands stored channel data back to the page).
inline constexpr std::array<std::string_view, 9> kBuiltinGroupNames = {
    "path", "event", "window", "webview", "app", "resources", "image", "menu", "__HALVO_CHANNEL__"};

// A built-in group by name whose commands are not implemented yet: it declines every command it
// is handed. All built-in groups but the channel group are of this kind for now.
class BuiltinGroup : public CommandGroup {
 public:
  explicit BuiltinGroup(std::string_view name) : name_(name) {}
  std::string_view name() const override { return name_; }
  bool handle(Invocation&) override { return false; }

 private:
  std::string name_;
};

// The environment variable that points the web engine at a runtime shipped with the program.
inline constexpr const char* kFixedRuntimeVariable = "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";

// The folder of a fixed web-engine runtime under the program's resource folder, or nothing when
// the install mode selects no fixed runtime.
std::optional<std::filesystem::path> fixed_runtime_folder(
    const config::WebEngineInstallMode& mode, const std::filesystem::path& resource_dir);

using SetupStep = std::function<Result<void>()>;

class Shell;
// Makes the built-in group of a name (never called for the channel group); nothing leaves the
// placeholder that declines every command.
using GroupFactory =
    std::function<std::unique_ptr<CommandGroup>(std::string_view name, Shell& shell)>;
// The real built-in groups of every platform: "path", "app", "resources" and "image" over this
// process's folders, and "event" over the shell's event hub.
GroupFactory portable_group_factory();

// How the loop ended: normally with an exit code, or with a fatal error raised inside it.
struct ShellExit {
  int code = 0;
};
struct ShellFatal {
  std::string message;
};
using LoopOutcome = std::variant<ShellExit, ShellFatal>;

class Shell final : public WindowHostSink {
 public:
  Shell(CompiledContext context, std::string invoke_key, SetupStep setup, WindowHost& host,
        GroupFactory group_factory = {});

  // Fixed-runtime environment, event loop (main thread only), command groups: the built-in
  // ones, then the extra ones, then every group's initialization in that order.
  Result<void> build(std::vector<std::unique_ptr<CommandGroup>> extra_groups);
  // Runs the loop until the application quits. Fails when the loop cannot run.
  Result<LoopOutcome> run();

  const CompiledContext& context() const { return context_; }
  const std::string& invoke_key() const { return invoke_key_; }
  CommandGroupRegistry& groups() { return groups_; }
  // Large replies waiting for the page to fetch them through the channel group.
  const std::shared_ptr<host::ChannelDataQueue>& channel_data() const { return channel_data_; }
  // Page events: the hub behind the "event" group and the shell's own window events. It reaches
  // pages through the host bound here by the engine layer (until then, through none).
  const std::shared_ptr<host::events::EventHub>& events() const { return events_; }
  void bind_event_host(std::shared_ptr<host::events::EventHost> host) {
    event_host_->bind(std::move(host));
  }
  // Reaches the pages through whatever host is bound (scripts for one web view by its label).
  std::shared_ptr<host::events::EventHost> event_host() const { return event_host_; }
  // A web view has gone: its listeners and whatever groups keep for it are dropped.
  using WebviewClosedHook = std::function<void(std::string_view webview_label)>;
  void add_webview_closed_hook(WebviewClosedHook hook) {
    webview_closed_.push_back(std::move(hook));
  }
  void webview_closed(std::string_view webview_label);
  // Labels of the open windows, in creation order.
  const std::vector<std::string>& windows() const { return windows_; }

  // A close request is vetoed when any veto hook answers true for the window's label.
  using CloseVeto = std::function<bool(std::string_view label)>;
  void add_close_veto(CloseVeto veto) { close_vetoes_.push_back(std::move(veto)); }
  using WindowEventListener = std::function<void(std::string_view label, const WindowEvent&)>;
  void add_window_event_listener(WindowEventListener l) { listeners_.push_back(std::move(l)); }

  // WindowHostSink
  void loop_ready() override;
  CloseDecision close_requested(std::string_view label) override;
  void window_event(std::string_view label, const WindowEvent& event) override;

 private:
  Result<void> ready_steps();
  void fail(std::string message);
  void exit_requested();
  void notify(std::string_view label, const WindowEvent& event);

  CompiledContext context_;
  std::string invoke_key_;
  SetupStep setup_;
  WindowHost& host_;
  GroupFactory group_factory_;
  CommandGroupRegistry groups_;
  std::shared_ptr<host::events::EventHostSlot> event_host_ =
      std::make_shared<host::events::EventHostSlot>();
  std::shared_ptr<host::events::EventHub> events_ =
      std::make_shared<host::events::EventHub>(event_host_);
  std::vector<WebviewClosedHook> webview_closed_;
  std::shared_ptr<host::ChannelDataQueue> channel_data_ =
      std::make_shared<host::ChannelDataQueue>();
  std::vector<std::string> windows_;
  std::vector<CloseVeto> close_vetoes_;
  std::vector<WindowEventListener> listeners_;
  std::optional<int> exit_code_;
  std::optional<std::string> fatal_;
};

// Collects the shell's settings before the context exists.
class Builder {
 public:
  // Default settings; draws the per-run invoke key.
  static Result<Builder> with_defaults();

  void set_setup(SetupStep setup) { setup_ = std::move(setup); }
  void add_group(std::unique_ptr<CommandGroup> group) { extra_groups_.push_back(std::move(group)); }
  // Default: portable_group_factory(). An empty factory leaves every placeholder in place.
  void set_group_factory(GroupFactory factory) { group_factory_ = std::move(factory); }
  const std::string& invoke_key() const { return invoke_key_; }

  // Builds the shell from the context and runs its loop. An error means that building the
  // application or starting its loop failed. `on_built` (optional) sees the shell before its
  // loop starts.
  Result<LoopOutcome> run(CompiledContext context, WindowHost& host,
                          const std::function<void(Shell&)>& on_built = {}) &&;

 private:
  explicit Builder(std::string invoke_key) : invoke_key_(std::move(invoke_key)) {}

  std::string invoke_key_;
  SetupStep setup_ = [] { return Result<void>(); };
  std::vector<std::unique_ptr<CommandGroup>> extra_groups_;
  GroupFactory group_factory_ = portable_group_factory();
};

}  // namespace velmar
