// What the "window" and "webview" groups need to know of the window system, in device pixels
// (logical pixels times the scale factor). The platform layer implements it over its own
// windows; unit tests use a fake. Called on the thread that owns the windows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/window_settings.hpp"

namespace velmar::host::groups {

struct PixelSize {
  int64_t width = 0, height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

struct PixelPosition {
  int64_t x = 0, y = 0;
  friend bool operator==(const PixelPosition&, const PixelPosition&) = default;
};

struct PointerPosition {
  double x = 0, y = 0;
};

struct MonitorInfo {
  std::optional<std::string> name;
  PixelPosition position;
  PixelSize size;
  PixelPosition work_position;
  PixelSize work_size;
  double scale_factor = 1.0;
  friend bool operator==(const MonitorInfo&, const MonitorInfo&) = default;
};

// One window as it is now.
struct WindowState {
  std::string title;
  PixelSize inner_size, outer_size;
  PixelPosition inner_position, outer_position;
  double scale_factor = 1.0;
  config::Theme theme = config::Theme::Light;
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
  bool focused = false;
  bool decorated = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool visible = true;
  bool enabled = true;
  bool always_on_top = false;
};

// One web view: its place within its window's client area, and its size.
struct WebViewState {
  std::string label;
  std::string window_label;
  PixelPosition position;
  PixelSize size;
};

class WindowQueries {
 public:
  virtual ~WindowQueries() = default;
  // Labels of the open windows.
  virtual std::vector<std::string> windows() const = 0;
  // Nothing for a label that names no open window.
  virtual std::optional<WindowState> window(std::string_view label) const = 0;
  virtual std::vector<MonitorInfo> monitors() const = 0;
  // The monitor that holds most of the window; nothing when it is on none (or unknown).
  virtual std::optional<MonitorInfo> current_monitor(std::string_view label) const = 0;
  virtual std::optional<MonitorInfo> primary_monitor() const = 0;
  // Nothing when the system has no pointer.
  virtual std::optional<PointerPosition> cursor_position() const = 0;
  // Maximizes the window, or restores it when it is maximized. False for an unknown label.
  virtual bool toggle_maximize(std::string_view label) = 0;
  virtual std::vector<WebViewState> webviews() const = 0;
};

// The monitor whose area holds the point (left and top edges inclusive, right and bottom
// exclusive), the first one in list order when areas overlap; nothing when none does.
std::optional<MonitorInfo> monitor_at(const std::vector<MonitorInfo>& monitors, double x, double y);

}  // namespace velmar::host::groups
