// How the web engine is started for a window: its start switches, environment, controller and
// settings, the per-user data folder, and the table of web contexts keyed by data folder.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "config/window_settings.hpp"

namespace velmar::host {

inline constexpr std::string_view kDisabledFeaturesSwitch =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";
inline constexpr std::string_view kAutoplaySwitch = " --autoplay-policy=no-user-gesture-required";
inline constexpr std::string_view kTargetCompatibleBrowserVersion = "143.0.3650.58";

// The environment variable that, set to exactly "true", keeps a web view out of the web-context
// table (for automation drivers).
inline constexpr std::string_view kAutomationVariable = "VELMAR_WEBVIEW_AUTOMATION";

// The engine's additional start arguments: `additionalBrowserArgs` unchanged when given;
// otherwise the feature and autoplay switches, plus the proxy switch for an http or socks5
// `proxyUrl` (a proxy of any other scheme adds nothing).
std::string engine_switches(const config::WindowSettings& settings);

// The proxy the engine goes through: "http://host:port" or "socks5://host:port" (default ports 80
// and 1080) for an http or socks5 `proxyUrl`; nothing otherwise.
std::optional<std::string> proxy_server(const config::WindowSettings& settings);

struct EnvironmentOptions {
  std::string additional_browser_arguments;
  std::string language;  // the user's UI locale name, as the caller found it
  std::string target_compatible_browser_version;
  bool are_browser_extensions_enabled = false;
  config::ScrollBarStyle scroll_bar_style = config::ScrollBarStyle::Default;
  friend bool operator==(const EnvironmentOptions&, const EnvironmentOptions&) = default;
};
EnvironmentOptions environment_options(const config::WindowSettings& settings,
                                       std::string language);

struct ControllerOptions {
  bool in_private = false;
  // The default background: the configured colour, or fully transparent for a transparent web
  // view without one; absent leaves the engine's own.
  std::optional<config::Color> default_background;
  friend bool operator==(const ControllerOptions&, const ControllerOptions&) = default;
};
ControllerOptions controller_options(const config::WindowSettings& settings);

// The engine settings every new web view gets.
struct EngineSettings {
  bool status_bar = false;
  bool default_context_menus = true;
  bool zoom_control = false;
  bool dev_tools = false;
  bool script = true;
  bool general_autofill = true;
  bool pinch_zoom = false;
  bool swipe_navigation = false;
  bool non_client_region_support = true;
  friend bool operator==(const EngineSettings&, const EngineSettings&) = default;
};
EngineSettings engine_settings(const config::WindowSettings& settings);

// When the engine composites a page's layers with GL: while the page needs it, for every page,
// or never (2D canvases and WebGL still draw, without the compositor's layers).
enum class Compositing { OnDemand, Always, Never };

// The compositing of a machine with or without a GPU. Without one, GL is Mesa's software
// renderer: the compositor's buffers then cost the web process about 70 MiB and make pages load
// no faster, so pages are drawn without it; with a GPU the engine composites as it sees fit.
Compositing compositing_for(bool gpu_present);

// The engine's user-data folder: `dataDirectory` when given; otherwise the per-user base folder
// (the local application data folder on Windows) joined with the application identifier; absent
// when neither is known, which leaves the choice to the engine.
std::optional<std::filesystem::path> user_data_folder(
    const config::WindowSettings& settings, std::string_view identifier,
    const std::optional<std::filesystem::path>& base_folder);

// True when the automation variable's value keeps a web view out of the web-context table.
bool automation_unlinks(std::optional<std::string_view> automation_value);

// Web contexts keyed by data folder (no folder is a key of its own), each with the labels of the
// web views that use it. Safe to use from several threads.
class WebContextStore {
 public:
  using Folder = std::optional<std::filesystem::path>;

  // Looks up or adds the context of `folder` and links `label` to it, unless the automation
  // variable says otherwise. Returns whether the label was linked.
  bool attach(const Folder& folder, const std::string& label,
              std::optional<std::string_view> automation_value);
  // Unlinks the label from every context; contexts themselves stay.
  void detach(std::string_view label);

  bool contains(const Folder& folder) const;
  std::set<std::string> labels(const Folder& folder) const;
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::map<Folder, std::set<std::string>> contexts_;
};

}  // namespace velmar::host
