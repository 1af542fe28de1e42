// One window's settings, field for field in declared order (57 fields). The key of each field
// (its name in the record's serialized form) is given beside it and by for_each_field().
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "lib/url.hpp"

namespace velmar::config {

// Where a window's first page comes from.
struct ExternalUrl {  // an http or https URL
  // Each alternative has its own wrapper type so the variant can tell an external URL from a
  // custom-scheme one, even though both hold a Url.
  Url url;
  friend bool operator==(const ExternalUrl&, const ExternalUrl&) = default;
};
// A window's url defaults to this alternative with the path index.html. product.cpp replaces it
// with one of the two URL forms, chosen by scheme.
struct AppPath {  // a path inside the application's own content set
  std::filesystem::path path;
  friend bool operator==(const AppPath&, const AppPath&) = default;
};
// The product build chooses this form for any dashboard scheme other than http and https.
struct CustomProtocolUrl {  // any other scheme
  Url url;
  friend bool operator==(const CustomProtocolUrl&, const CustomProtocolUrl&) = default;
};
using WebContentUrl = std::variant<ExternalUrl, AppPath, CustomProtocolUrl>;

// The margin form of PreventOverflow, with both sizes defaulting to zero.
struct OverflowMargin {
  uint32_t width = 0;
  uint32_t height = 0;
  friend bool operator==(const OverflowMargin&, const OverflowMargin&) = default;
};
using PreventOverflow = std::variant<bool, OverflowMargin>;

// The only non-optional enum fields are title_bar_style and scroll_bar_style, which default to
// Visible and Default. Theme and BackgroundThrottling are used only inside optionals, which are
// unset by default.
enum class Theme { Light, Dark };
enum class TitleBarStyle { Visible, Transparent, Overlay };
enum class BackgroundThrottling { Disabled, Suspend, Throttle };
enum class ScrollBarStyle { Default, FluentOverlay };

struct Position {
  double x = 0;
  double y = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

// Alpha defaults to 255, so a Color given only r, g and b is opaque.
struct Color {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Color&, const Color&) = default;
};

// Every member starts empty or unset, so two default-made WindowEffects compare equal.
struct WindowEffects {
  std::vector<std::string> effects;
  std::optional<std::string> state;
  std::optional<double> radius;
  std::optional<Color> color;
  friend bool operator==(const WindowEffects&, const WindowEffects&) = default;
};


// The trailing comments give each field's index and key. This order must match kWindowSettingsKeys
// and detail::kWindowSettingsMembers, because for_each_field pairs the I-th key with the I-th
// member pointer. Adding a field therefore means adding it in all three places and raising
// kWindowSettingsFieldCount.
struct WindowSettings {
  std::string label = "main";                                // 0 "label"
  bool create = true;                                        // 1 "create"
  WebContentUrl url = AppPath{"index.html"};                 // 2 "url"
  // An unset optional differs from one that holds an empty string, both for == and for
  // differing_fields.
  std::optional<std::string> user_agent;                     // 3 "userAgent"
  bool drag_drop_enabled = true;                             // 4 "dragDropEnabled"
  bool center = false;                                       // 5 "center"
  std::optional<double> x;                                   // 6 "x"
  std::optional<double> y;                                   // 7 "y"
  // Width and height are plain doubles with defaults, while the position and the four size limits
  // are optionals that stay unset unless given.
  double width = 800;                                        // 8 "width"
  double height = 600;                                       // 9 "height"
  std::optional<double> min_width;                           // 10 "minWidth"
  std::optional<double> min_height;                          // 11 "minHeight"
  std::optional<double> max_width;                           // 12 "maxWidth"
  std::optional<double> max_height;                          // 13 "maxHeight"
  // The optional wraps a variant, so unset, false, true and a margin are four distinct values to
  // ==.
  std::optional<PreventOverflow> prevent_overflow;           // 14 "preventOverflow"
  bool resizable = true;                                     // 15 "resizable"
  bool maximizable = true;                                   // 16 "maximizable"
  bool minimizable = true;                                   // 17 "minimizable"
  bool closable = true;                                      // 18 "closable"
  // Left empty here and given the default caption by the out-of-line constructor, so a
  // default-made record's title is not empty.
  std::string title;                                         // 19 "title" (default set in .cpp)
  bool fullscreen = false;                                   // 20 "fullscreen"
  bool focus = true;                                         // 21 "focus"
  bool focusable = true;                                     // 22 "focusable"
  bool transparent = false;                                  // 23 "transparent"
  bool maximized = false;                                    // 24 "maximized"
  bool visible = true;                                       // 25 "visible"
  bool decorations = true;                                   // 26 "decorations"
  bool always_on_bottom = false;                             // 27 "alwaysOnBottom"
  bool always_on_top = false;                                // 28 "alwaysOnTop"
  bool visible_on_all_workspaces = false;                    // 29 "visibleOnAllWorkspaces"
  bool content_protected = false;                            // 30 "contentProtected"
  bool skip_taskbar = false;                                 // 31 "skipTaskbar"
  std::optional<std::string> window_classname;               // 32 "windowClassname"
  std::optional<Theme> theme;                                // 33 "theme"
  TitleBarStyle title_bar_style = TitleBarStyle::Visible;    // 34 "titleBarStyle"
  std::optional<Position> traffic_light_position;            // 35 "trafficLightPosition"
  bool hidden_title = false;                                 // 36 "hiddenTitle"
  bool accept_first_mouse = false;                           // 37 "acceptFirstMouse"
  std::optional<std::string> tabbing_identifier;             // 38 "tabbingIdentifier"
  std::optional<std::string> additional_browser_args;        // 39 "additionalBrowserArgs"
  bool shadow = true;                                        // 40 "shadow"
  std::optional<WindowEffects> window_effects;               // 41 "windowEffects"
  bool incognito = false;                                    // 42 "incognito"
  std::optional<std::string> parent;                         // 43 "parent"
  std::optional<Url> proxy_url;                              // 44 "proxyUrl"
  bool zoom_hotkeys_enabled = false;                         // 45 "zoomHotkeysEnabled"
  bool browser_extensions_enabled = false;                   // 46 "browserExtensionsEnabled"
  bool use_https_scheme = false;                             // 47 "useHttpsScheme"
  // A three-way setting: unset compares unequal to both true and false.
  std::optional<bool> devtools;                              // 48 "devtools"
  std::optional<Color> background_color;                     // 49 "backgroundColor"
  std::optional<BackgroundThrottling> background_throttling; // 50 "backgroundThrottling"
  bool javascript_disabled = false;                          // 51 "javascriptDisabled"
  bool allow_link_preview = true;                            // 52 "allowLinkPreview"
  bool disable_input_accessory_view = false;                 // 53 "disableInputAccessoryView"
  std::optional<std::filesystem::path> data_directory;       // 54 "dataDirectory"
  std::optional<std::array<uint8_t, 16>> data_store_identifier;  // 55 "dataStoreIdentifier"
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::Default; // 56 "scrollBarStyle"

  // Declared so that title can get its default in the .cpp file. Every other default comes from
  // the member initializers above.
  WindowSettings();
  // Compares the fields in declared order, using each member's own ==, the same operator
  // differing_fields applies to each field.
  friend bool operator==(const WindowSettings&, const WindowSettings&) = default;
};

// Must equal the number of fields, because the size of the key array and the static_assert below
// both depend on it.
inline constexpr std::size_t kWindowSettingsFieldCount = 57;

// The serialized key of each field, in declared order.
inline constexpr std::array<std::string_view, kWindowSettingsFieldCount> kWindowSettingsKeys = {
    "label",
    "create",
    "url",
    "userAgent",
    "dragDropEnabled",
    "center",
    "x",
    "y",
    "width",
    "height",
    "minWidth",
    "minHeight",
    "maxWidth",
    "maxHeight",
    "preventOverflow",
    "resizable",
    "maximizable",
    "minimizable",
    "closable",
    "title",
    "fullscreen",
    "focus",
    "focusable",
    "transparent",
    "maximized",
    "visible",
    "decorations",
    "alwaysOnBottom",
    "alwaysOnTop",
    "visibleOnAllWorkspaces",
    "contentProtected",
    "skipTaskbar",
    "windowClassname",
    "theme",
    "titleBarStyle",
    "trafficLightPosition",
    "hiddenTitle",
    "acceptFirstMouse",
    "tabbingIdentifier",
    "additionalBrowserArgs",
    "shadow",
    "windowEffects",
    "incognito",
    "parent",
    "proxyUrl",
    "zoomHotkeysEnabled",
    "browserExtensionsEnabled",
    "useHttpsScheme",
    "devtools",
    "backgroundColor",
    "backgroundThrottling",
    "javascriptDisabled",
    "allowLinkPreview",
    "disableInputAccessoryView",
    "dataDirectory",
    "dataStoreIdentifier",
    "scrollBarStyle",
};

namespace detail {
// Member pointers in declared order. std::get<I> picks the pointer that belongs with
// kWindowSettingsKeys[I].
inline constexpr auto kWindowSettingsMembers = std::make_tuple(
    &WindowSettings::label,
    &WindowSettings::create,
    &WindowSettings::url,
    &WindowSettings::user_agent,
    &WindowSettings::drag_drop_enabled,
    &WindowSettings::center,
    &WindowSettings::x,
    &WindowSettings::y,
    &WindowSettings::width,
    &WindowSettings::height,
    &WindowSettings::min_width,
    &WindowSettings::min_height,
    &WindowSettings::max_width,
    &WindowSettings::max_height,
    &WindowSettings::prevent_overflow,
    &WindowSettings::resizable,
    &WindowSettings::maximizable,
    &WindowSettings::minimizable,
    &WindowSettings::closable,
    &WindowSettings::title,
    &WindowSettings::fullscreen,
    &WindowSettings::focus,
    &WindowSettings::focusable,
    &WindowSettings::transparent,
    &WindowSettings::maximized,
    &WindowSettings::visible,
    &WindowSettings::decorations,
    &WindowSettings::always_on_bottom,
    &WindowSettings::always_on_top,
    &WindowSettings::visible_on_all_workspaces,
    &WindowSettings::content_protected,
    &WindowSettings::skip_taskbar,
    &WindowSettings::window_classname,
    &WindowSettings::theme,
    &WindowSettings::title_bar_style,
    &WindowSettings::traffic_light_position,
    &WindowSettings::hidden_title,
    &WindowSettings::accept_first_mouse,
    &WindowSettings::tabbing_identifier,
    &WindowSettings::additional_browser_args,
    &WindowSettings::shadow,
    &WindowSettings::window_effects,
    &WindowSettings::incognito,
    &WindowSettings::parent,
    &WindowSettings::proxy_url,
    &WindowSettings::zoom_hotkeys_enabled,
    &WindowSettings::browser_extensions_enabled,
    &WindowSettings::use_https_scheme,
    &WindowSettings::devtools,
    &WindowSettings::background_color,
    &WindowSettings::background_throttling,
    &WindowSettings::javascript_disabled,
    &WindowSettings::allow_link_preview,
    &WindowSettings::disable_input_accessory_view,
    &WindowSettings::data_directory,
    &WindowSettings::data_store_identifier,
    &WindowSettings::scroll_bar_style);
// Fails to compile when the member list is longer or shorter than the count. A key array one entry
// short would instead compile, leaving its last key an empty view, and neither check notices two
// fields listed in swapped order.
static_assert(std::tuple_size_v<decltype(kWindowSettingsMembers)> == kWindowSettingsFieldCount);
}  // namespace detail

// Calls f(index, key, member) for every field in declared order. Works on const and mutable
// records alike.
template <class S, class F>
  requires std::same_as<std::remove_const_t<S>, WindowSettings>
void for_each_field(S& settings, F&& f) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (f(I, kWindowSettingsKeys[I], settings.*std::get<I>(detail::kWindowSettingsMembers)), ...);
  }(std::make_index_sequence<kWindowSettingsFieldCount>{});
}

// Calls f(index, key, member of a, member of b) for every field in declared order.
template <class F>
void for_each_field_pair(const WindowSettings& a, const WindowSettings& b, F&& f) {
  // The same expansion over two records, so f sees the I-th member of a and of b together with its
  // key. differing_fields relies on this to compare the two records field by field.
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (f(I, kWindowSettingsKeys[I], a.*std::get<I>(detail::kWindowSettingsMembers),
       b.*std::get<I>(detail::kWindowSettingsMembers)),
     ...);
  }(std::make_index_sequence<kWindowSettingsFieldCount>{});
}

// The keys of the fields whose values differ between a and b, in declared order.
std::vector<std::string_view> differing_fields(const WindowSettings& a, const WindowSettings& b);

}  // namespace velmar::config
