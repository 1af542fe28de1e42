// The native window's rules as plain functions: style bits from the window flags, placement and
// size before creation, the scale-factor change and the light/dark decision. The Windows build
// feeds them what the system reports (monitors, AdjustWindowRect results, registry values); the
// theme decision also serves the Linux build.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "config/window_settings.hpp"

namespace velmar::host {

// Window style bits with their documented Win32 values.
namespace win32 {
inline constexpr uint32_t kWsOverlapped = 0x00000000;
inline constexpr uint32_t kWsPopup = 0x80000000;
inline constexpr uint32_t kWsChild = 0x40000000;
inline constexpr uint32_t kWsMinimize = 0x20000000;
inline constexpr uint32_t kWsVisible = 0x10000000;
inline constexpr uint32_t kWsClipSiblings = 0x04000000;
inline constexpr uint32_t kWsClipChildren = 0x02000000;
inline constexpr uint32_t kWsMaximize = 0x01000000;
inline constexpr uint32_t kWsCaption = 0x00C00000;  // WS_BORDER | WS_DLGFRAME
inline constexpr uint32_t kWsSysMenu = 0x00080000;
inline constexpr uint32_t kWsSizeBox = 0x00040000;  // also WS_THICKFRAME
inline constexpr uint32_t kWsMinimizeBox = 0x00020000;
inline constexpr uint32_t kWsMaximizeBox = 0x00010000;
inline constexpr uint32_t kWsOverlappedWindow =
    kWsOverlapped | kWsCaption | kWsSysMenu | kWsSizeBox | kWsMinimizeBox | kWsMaximizeBox;

inline constexpr uint32_t kWsExTopmost = 0x00000008;
inline constexpr uint32_t kWsExAcceptFiles = 0x00000010;
inline constexpr uint32_t kWsExTransparent = 0x00000020;
inline constexpr uint32_t kWsExToolWindow = 0x00000080;
inline constexpr uint32_t kWsExWindowEdge = 0x00000100;
inline constexpr uint32_t kWsExRight = 0x00001000;
inline constexpr uint32_t kWsExRtlReading = 0x00002000;
inline constexpr uint32_t kWsExAppWindow = 0x00040000;
inline constexpr uint32_t kWsExLayered = 0x00080000;
inline constexpr uint32_t kWsExNoRedirectionBitmap = 0x00200000;
inline constexpr uint32_t kWsExLayoutRtl = 0x00400000;
inline constexpr uint32_t kWsExNoActivate = 0x08000000;

inline constexpr uint32_t kUserDefaultScreenDpi = 96;
// Windows 10 build from which dark mode for applications exists, and from which the dark-mode
// window attribute has its documented number.
inline constexpr uint32_t kFirstDarkModeBuild = 17763;
inline constexpr uint32_t kDocumentedDarkModeAttributeBuild = 18986;
inline constexpr uint32_t kDarkModeAttributeBefore20H1 = 19;
inline constexpr uint32_t kDarkModeAttribute = 20;  // DWMWA_USE_IMMERSIVE_DARK_MODE
}  // namespace win32

// The per-window flags from which the native styles are derived.
struct WindowFlags {
  bool resizable = false;
  bool visible = false;
  bool on_taskbar = false;
  bool topmost = false;
  bool no_redirection_bitmap = false;
  bool transparent = false;
  bool child = false;
  bool popup = false;
  bool maximized = false;
  bool minimized = false;
  bool always_on_bottom = false;
  bool minimizable = false;
  bool maximizable = false;
  bool closable = false;
  bool click_through = false;
  bool fullscreen = false;
  bool show_without_focus = false;
  bool decorated = false;
  bool undecorated_shadow = false;
  bool right_to_left = false;
  bool focusable = false;
  friend bool operator==(const WindowFlags&, const WindowFlags&) = default;
};

struct WindowStyles {
  uint32_t style = 0;
  uint32_t ex_style = 0;
  friend bool operator==(const WindowStyles&, const WindowStyles&) = default;
};

// The flags a window starts with. A window with a parent has an owner and so no taskbar button
// of its own.
WindowFlags window_flags(const config::WindowSettings& settings);
// The styles of a window in the state the flags describe.
WindowStyles window_styles(const WindowFlags& flags);
// The styles passed to window creation: visibility, maximized/minimized state and fullscreen
// are applied after the window exists.
WindowStyles creation_styles(const WindowFlags& flags);

// Geometry. Physical values are device pixels; logical ones are physical / scale factor.
struct PhysicalSize {
  int32_t width = 0;
  int32_t height = 0;
  friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};
struct PhysicalPosition {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};
struct LogicalSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};
struct LogicalPosition {
  double x = 0;
  double y = 0;
  friend bool operator==(const LogicalPosition&, const LogicalPosition&) = default;
};
// A rectangle as Win32 gives it: right and bottom are exclusive.
struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int64_t width() const { return int64_t{right} - left; }
  int64_t height() const { return int64_t{bottom} - top; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Monitor {
  Rect area;
  Rect work_area;
  std::optional<uint32_t> dpi;  // effective DPI; absent when the query failed
  bool primary = false;
};

// Effective DPI / 96; 1.0 when the DPI is unknown.
double scale_factor(const Monitor& monitor);

// Size limits in logical pixels.
struct SizeLimits {
  std::optional<double> min_width{}, min_height{}, max_width{}, max_height{};
};

// What the settings ask of the window's geometry.
struct GeometryRequest {
  std::optional<LogicalSize> inner_size;
  std::optional<LogicalPosition> position;  // outer position; only when both x and y are given
  SizeLimits limits;
  bool center = false;
  std::optional<config::PreventOverflow> prevent_overflow;
  bool decorations = true;
};

GeometryRequest geometry_request(const config::WindowSettings& settings);

// The monitor whose area contains the logical position (converted with that monitor's scale
// factor); null when there is none.
const Monitor* monitor_at(LogicalPosition position, std::span<const Monitor> monitors);
const Monitor* primary_monitor(std::span<const Monitor> monitors);

// The inner size in physical pixels: the requested logical size clamped by the limits, times
// the scale factor, rounded; 800 x 600 physical pixels (clamped) when no size is requested.
PhysicalSize inner_physical_size(const std::optional<LogicalSize>& inner, const SizeLimits& limits,
                                 double scale);

// Works out centring and the overflow guard before the window is created. Does nothing unless
// `center` is set or `preventOverflow` is on, or when no monitor is found. `frame_allowance` is
// what AdjustWindowRect(empty rectangle, WS_OVERLAPPEDWINDOW, no menu) gave, absent when it
// failed. Returns the request with its position and inner size replaced as needed.
GeometryRequest place_before_creation(GeometryRequest request, std::span<const Monitor> monitors,
                                      std::optional<Rect> frame_allowance);

// Where the window is created and which scale factor its size uses.
struct CreationPlacement {
  std::optional<PhysicalPosition> position;  // absent: CW_USEDEFAULT for both coordinates
  double scale = 1.0;
};
CreationPlacement creation_placement(const std::optional<LogicalPosition>& position,
                                     std::span<const Monitor> monitors);

// Non-client margins of an undecorated window's shadow.
struct Margins {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
// The outer size passed to window creation. `frame` is what AdjustWindowRectEx gave for an
// empty rectangle with the window's styles (absent when it failed).
PhysicalSize outer_size(PhysicalSize inner, bool decorations, bool shadow,
                        std::optional<Rect> frame, Margins shadow_margins);

// A change of the window's scale factor (WM_DPICHANGED).
struct ScaleChange {
  double scale = 1.0;
  PhysicalSize inner_size;  // the size the window is given for the new factor
  friend bool operator==(const ScaleChange&, const ScaleChange&) = default;
};
// Absent when the new factor equals the stored one (within the double epsilon): the message is
// only consumed. A maximized or fullscreen window keeps its current size.
std::optional<ScaleChange> scale_factor_change(double current_scale, uint32_t new_dpi,
                                               PhysicalSize current_inner, bool maximized,
                                               bool fullscreen);

// Light and dark. The desktop preference is the user's explicit setting (AppsUseLightTheme on
// Windows, the portal's color-scheme on Linux); the fallback is the system's other answer
// (ShouldAppsUseDarkMode on Windows, GTK's dark preference or theme name on Linux).
struct ThemeInputs {
  std::optional<config::Theme> forced;              // the window's `theme` setting
  std::optional<config::Theme> desktop_preference;  // absent: unreadable or no preference
  std::optional<config::Theme> fallback;            // absent: no answer either
  bool high_contrast = false;
};
config::Theme decide_theme(const ThemeInputs& inputs);

// AppsUseLightTheme: 0 is dark, any other value light; absent when it could not be read.
std::optional<config::Theme> theme_from_apps_use_light_theme(std::optional<uint32_t> value);
// org.freedesktop.appearance color-scheme: 1 dark, 2 light, 0 (or unknown) no preference.
std::optional<config::Theme> theme_from_color_scheme(std::optional<uint32_t> value);
// GTK's answer: the prefer-dark setting, or a theme name ending in "-dark" or ":dark".
config::Theme gtk_theme(bool prefer_dark, std::string_view theme_name);

// The DWM attribute that switches a window's frame to dark on this Windows build; absent on
// builds up to 17762, where the "UseImmersiveDarkModeColors" window property is used instead.
std::optional<uint32_t> dark_mode_attribute(uint32_t windows_build);

}  // namespace velmar::host
