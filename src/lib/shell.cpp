/*
 * Owns the compiled context, the command-group registry, the window table and the exit state, and
 * reacts to the host's loop callbacks. Builder::run creates a Shell, build creates the event loop
 * and registers groups, and run blocks in the host loop. During the loop, loop_ready creates the
 * configured windows and runs setup. Destroying the last window, or a fatal error, records the
 * result and asks the host to quit.
 */
#include "lib/shell.hpp"

#include <stdlib.h>

#include <algorithm>
#include <system_error>

#include "host/bridge/channel_group.hpp"
#include "host/bridge/host_scripts.hpp"
#include "host/groups/portable_groups.hpp"
#include "host/invoke_key.hpp"
#include "lib/threads.hpp"

namespace velmar {

namespace {

// The program's resource folder: the folder of the executable.
std::filesystem::path resource_dir() {
  // If the executable's link cannot be read, the working directory serves as the resource folder.
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path() : exe.parent_path();
}

}  // namespace

std::optional<std::filesystem::path> fixed_runtime_folder(
    const config::WebEngineInstallMode& mode, const std::filesystem::path& resource_dir) {
  if (auto* fixed = std::get_if<config::FixedRuntime>(&mode)) return resource_dir / fixed->folder;
  return std::nullopt;
}

GroupFactory portable_group_factory() {
  // The four portable groups are made together (they share the resource table); each is handed
  // out when the shell asks for its name.
  auto made = std::make_shared<std::optional<host::groups::PortableGroups>>();
  // made is shared by every call of the returned factory. The first request for any of the four
  // names builds all four and registers the closed-web-view hook once. Each request then moves out
  // its own member.
  return [made](std::string_view name, Shell& shell) -> std::unique_ptr<CommandGroup> {
    // "event" is built fresh on each request over the shell's hub and needs none of the shared
    // folders.
    if (name == "event") return std::make_unique<host::events::EventGroup>(shell.events());
    // Any other name returns null, which build replaces with a placeholder group.
    if (name != "path" && name != "app" && name != "resources" && name != "image") return nullptr;
    if (!*made) {
      const auto& context = shell.context();
      made->emplace(host::groups::make_portable_groups(
          context.package, context.settings, host::groups::xdg_platform_folders(context.settings)));
      shell.add_webview_closed_hook(
          [made](std::string_view label) { (*made)->webview_closed(label); });
    }
    auto& groups = **made;
    if (name == "path") return std::move(groups.path);
    if (name == "app") return std::move(groups.app);
    if (name == "resources") return std::move(groups.resources);
    return std::move(groups.image);
  };
}

Shell::Shell(CompiledContext context, std::string invoke_key, SetupStep setup, WindowHost& host,
             GroupFactory group_factory)
    : context_(std::move(context)),
      invoke_key_(std::move(invoke_key)),
      setup_(std::move(setup)),
      host_(host),
      group_factory_(std::move(group_factory)) {}

void Shell::webview_closed(std::string_view webview_label) {
  events_->webview_destroyed(webview_label);
  for (const auto& hook : webview_closed_) hook(webview_label);
}

// Keeps the channel group last in registration order, after every group the factory can make.
static_assert(kBuiltinGroupNames.back() == host::bridge::kChannelGroup);

Result<void> Shell::build(std::vector<std::unique_ptr<CommandGroup>> extra_groups) {
  // The variable is set before the event loop is created. folder holds a value here because the
  // mode was just checked to be a fixed runtime.
  if (std::holds_alternative<config::FixedRuntime>(context_.settings.web_engine_install_mode)) {
    auto folder = fixed_runtime_folder(context_.settings.web_engine_install_mode, resource_dir());
    setenv(kFixedRuntimeVariable, folder->c_str(), 1);
  }

  // Called off the main thread, build fails before any event loop exists.
  if (!on_main_thread()) return make_error("the event loop must be created on the main thread");
  if (auto r = host_.create_event_loop(*this); !r) return r.error();

  for (auto name : kBuiltinGroupNames) {
    // The channel group never comes from the factory. It shares channel_data_ with the shell,
    // which queues large replies for it.
    if (name == host::bridge::kChannelGroup) {
      groups_.add(std::make_unique<host::ChannelFetchGroup>(channel_data_));
      continue;
    }
    std::unique_ptr<CommandGroup> group = group_factory_ ? group_factory_(name, *this) : nullptr;
    // The nine built-in names are distinct and registered first, so these adds cannot collide. An
    // extra group with a taken name stops build with an error.
    groups_.add(group ? std::move(group) : std::make_unique<BuiltinGroup>(name));
  }
  for (auto& group : extra_groups) {
    std::string name(group->name());
    if (!groups_.add(std::move(group)))
      return make_error("a command group named " + name + " is already registered");
  }
  // Initialization starts only after every group is registered. Each group gets its own settings
  // entry, or null.
  groups_.initialize_all(context_.settings.group_settings);
  return {};
}

Result<LoopOutcome> Shell::run() {
  if (auto r = host_.run_loop(); !r) return r.error();
  // A fatal error wins over a recorded exit code. If neither was recorded, a loop that ends on its
  // own yields 0.
  if (fatal_) return LoopOutcome{ShellFatal{*fatal_}};
  return LoopOutcome{ShellExit{exit_code_.value_or(0)}};
}

void Shell::loop_ready() {
  // An error from window creation or setup becomes fatal. That quits the loop, and run returns it
  // as ShellFatal.
  if (auto r = ready_steps(); !r) fail("Failed to setup app: " + r.error().message);
}

Result<void> Shell::ready_steps() {
  for (const auto& settings : context_.settings.windows) {
    if (!settings.create) continue;
    // Only windows created here are tracked. A label repeated among the configured windows stops
    // start-up at the second one, and earlier windows stay open. Content setup and the setup step
    // run only after all windows exist.
    if (std::ranges::find(windows_, settings.label) != windows_.end())
      return make_error("a window with the label `" + settings.label + "` already exists");
    if (auto r = host_.create_window(settings, context_.default_window_icon); !r) return r;
    windows_.push_back(settings.label);
  }
  if (context_.content) context_.content->setup();
  return setup_();
}

CloseDecision Shell::close_requested(std::string_view label) {
  notify(label, window_event::CloseRequested{});
  // Listeners hear the request before any veto runs. any_of stops at the first veto that answers
  // true, so later vetoes are not called.
  bool vetoed = std::ranges::any_of(close_vetoes_, [&](const CloseVeto& v) { return v(label); });
  return vetoed ? CloseDecision::Veto : CloseDecision::Allow;
}

void Shell::window_event(std::string_view label, const WindowEvent& event) {
  notify(label, event);
  if (!std::holds_alternative<window_event::Destroyed>(event)) return;
  auto it = std::ranges::find(windows_, label);
  // Labels not in the table are ignored. Removing the last tracked window ends the application
  // with code 0.
  if (it == windows_.end()) return;
  windows_.erase(it);
  if (windows_.empty()) exit_requested();
}

void Shell::notify(std::string_view label, const WindowEvent& event) {
  for (const auto& listener : listeners_) listener(label, event);
}

void Shell::exit_requested() {
  // Nothing in this program vetoes an exit: the loop ends with code 0.
  if (exit_code_ || fatal_) return;
  exit_code_ = 0;
  host_.quit();
}

void Shell::fail(std::string message) {
  // Only the first fatal message is kept. A fatal error after an exit still decides the outcome,
  // since run checks fatal_ first.
  if (fatal_) return;
  fatal_ = std::move(message);
  host_.quit();
}

Result<Builder> Builder::with_defaults() {
  auto key = host::generate_invoke_key();
  if (!key) return make_error("unable to draw the invoke key: " + key.error().message);
  return Builder(std::move(key).value());
}

Result<LoopOutcome> Builder::run(CompiledContext context, WindowHost& host,
                                 const std::function<void(Shell&)>& on_built) && {
  // Usable only on an rvalue. The key, setup step, factory and extra groups are moved into the
  // shell, leaving the builder emptied.
  Shell shell(std::move(context), std::move(invoke_key_), std::move(setup_), host,
              std::move(group_factory_));
  if (auto r = shell.build(std::move(extra_groups_)); !r) return r.error();
  // on_built sees the shell after its groups are registered and before the loop starts.
  if (on_built) on_built(shell);
  return shell.run();
}

}  // namespace velmar
