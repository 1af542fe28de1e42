/*
 * Turns a window's settings into what the web engine is started with: the switch string and proxy,
 * the environment, controller and engine settings, and the user-data folder. It also keeps a
 * mutex-guarded map from data folder to the labels of the web views that use it. Each free
 * function reads the settings and returns a fresh value; only WebContextStore holds state.
 */
#include "host/engine_options.hpp"

namespace velmar::host {
namespace {

std::optional<uint16_t> proxy_default_port(std::string_view scheme) {
  if (scheme == "http") return 80;
  if (scheme == "socks5") return 1080;
  return std::nullopt;
}

}  // namespace

std::string engine_switches(const config::WindowSettings& settings) {
  // An explicit argument string replaces every default switch, the proxy switch included.
  if (settings.additional_browser_args) return *settings.additional_browser_args;
  // The feature switch has no leading space, while each appended switch starts with one, so the
  // result is space-separated.
  std::string args(kDisabledFeaturesSwitch);
  args += kAutoplaySwitch;
  if (auto proxy = proxy_server(settings)) args += " --proxy-server=" + *proxy;
  return args;
}

std::optional<std::string> proxy_server(const config::WindowSettings& settings) {
  const auto& proxy = settings.proxy_url;
  if (!proxy) return std::nullopt;
  auto default_port = proxy_default_port(proxy->scheme());
  if (!default_port || proxy->host().empty()) return std::nullopt;
  return proxy->scheme() + "://" + proxy->host() + ":" +
         std::to_string(proxy->port().value_or(*default_port));
}

EnvironmentOptions environment_options(const config::WindowSettings& settings,
                                       std::string language) {
  return EnvironmentOptions{
      .additional_browser_arguments = engine_switches(settings),
      .language = std::move(language),
      .target_compatible_browser_version = std::string(kTargetCompatibleBrowserVersion),
      .are_browser_extensions_enabled = settings.browser_extensions_enabled,
      .scroll_bar_style = settings.scroll_bar_style,
  };
}

ControllerOptions controller_options(const config::WindowSettings& settings) {
  ControllerOptions options;
  options.in_private = settings.incognito;
  // A configured colour wins over transparency; with neither set, the field stays empty.
  if (settings.background_color) {
    options.default_background = settings.background_color;
  } else if (settings.transparent) {
    options.default_background = config::Color{0, 0, 0, 0};
  }
  return options;
}

EngineSettings engine_settings(const config::WindowSettings& settings) {
  EngineSettings e;
  // One setting drives both hotkey zoom and pinch zoom.
  e.zoom_control = settings.zoom_hotkeys_enabled;
  e.pinch_zoom = settings.zoom_hotkeys_enabled;
  e.script = !settings.javascript_disabled;
  return e;
}

Compositing compositing_for(bool gpu_present) {
  return gpu_present ? Compositing::OnDemand : Compositing::Never;
}

std::optional<std::filesystem::path> user_data_folder(
    const config::WindowSettings& settings, std::string_view identifier,
    const std::optional<std::filesystem::path>& base_folder) {
  if (settings.data_directory) return settings.data_directory;
  // relative_path strips any root from the identifier, so "/app" still lands under the base as
  // base/"app" instead of replacing it the way an absolute right operand of "/" would.
  if (base_folder) return *base_folder / std::filesystem::path(identifier).relative_path();
  return std::nullopt;
}

bool automation_unlinks(std::optional<std::string_view> automation_value) {
  // An absent value compares unequal, so only a variable set to exactly "true" returns true.
  return automation_value == "true";
}

bool WebContextStore::attach(const Folder& folder, const std::string& label,
                             std::optional<std::string_view> automation_value) {
  std::lock_guard lock(mutex_);
  // The context entry is created before the automation check, so an unlinked view still leaves its
  // folder in the table and contains() then returns true.
  auto& labels = contexts_[folder];
  if (automation_unlinks(automation_value)) return false;
  labels.insert(label);
  return true;
}

void WebContextStore::detach(std::string_view label) {
  std::lock_guard lock(mutex_);
  for (auto& [folder, labels] : contexts_) {
    // A label may be linked under several folders, so every entry is searched.
    if (auto it = labels.find(std::string(label)); it != labels.end()) labels.erase(it);
  }
}

bool WebContextStore::contains(const Folder& folder) const {
  std::lock_guard lock(mutex_);
  return contexts_.contains(folder);
}

std::set<std::string> WebContextStore::labels(const Folder& folder) const {
  std::lock_guard lock(mutex_);
  auto it = contexts_.find(folder);
  return it == contexts_.end() ? std::set<std::string>{} : it->second;
}

std::size_t WebContextStore::size() const {
  std::lock_guard lock(mutex_);
  return contexts_.size();
}

}  // namespace velmar::host
