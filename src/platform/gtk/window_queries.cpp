/*
 * Answers the window and webview queries by reading GTK 3 windows and GDK monitors through the
 * window host. Every GDK length or point is in logical pixels and is multiplied by the integer
 * scale factor of the widget, monitor or pointer's monitor before it is returned. Queries that
 * take a label look up the native window by that label; window() and webviews() also need the
 * host's facts. ui_runner() hands each piece of work to the default main context. Each
 * make_*_group call builds its own GtkWindowQueries over the same host and pairs it with that
 * runner.
 */
#include "platform/gtk/window_queries.hpp"

#include <webkit2/webkit2.h>

#include <cmath>
#include <functional>
#include <utility>

#include "host/groups/webview_group.hpp"

namespace velmar::gtk {

namespace {

using host::groups::MonitorInfo;
using host::groups::PixelPosition;
using host::groups::PixelSize;

// GDK works in logical pixels; the answers are in device pixels.
PixelSize device_size(int width, int height, int scale) {
  // The multiply is done in int64 so a large logical size times the scale cannot overflow int;
  // 1280x720 at scale 2 becomes 2560x1440.
  return {int64_t{width} * scale, int64_t{height} * scale};
}

PixelPosition device_position(int x, int y, int scale) {
  return {int64_t{x} * scale, int64_t{y} * scale};
}

// The name joins manufacturer and model with a space when both are non-empty, otherwise uses
// whichever one is non-empty, and stays empty when neither is. Geometry and work area both use
// this monitor's own scale.
MonitorInfo monitor_info(GdkMonitor* monitor) {
  MonitorInfo info;
  const char* maker = gdk_monitor_get_manufacturer(monitor);
  const char* model = gdk_monitor_get_model(monitor);  // on X11, the output's name
  if (maker && *maker && model && *model)
    info.name = std::string(maker) + " " + model;
  else if (model && *model)
    info.name = model;
  else if (maker && *maker)
    info.name = maker;
  const int scale = gdk_monitor_get_scale_factor(monitor);
  // The same rectangle is filled twice: the geometry is converted into position and size before
  // the work-area call overwrites it.
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  info.position = device_position(area.x, area.y, scale);
  info.size = device_size(area.width, area.height, scale);
  gdk_monitor_get_workarea(monitor, &area);
  info.work_position = device_position(area.x, area.y, scale);
  info.work_size = device_size(area.width, area.height, scale);
  info.scale_factor = scale;
  return info;
}

// The std::function lives on the heap because g_main_context_invoke_full passes only a single
// gpointer to its callback.
struct Work {
  std::function<void()> fn;
};

// G_SOURCE_REMOVE makes the source run once, after which GLib calls free_work through the destroy
// notify to delete the Work.
gboolean run_work(gpointer data) {
  static_cast<Work*>(data)->fn();
  return G_SOURCE_REMOVE;
}

void free_work(gpointer data) {
  delete static_cast<Work*>(data);
}

}  // namespace

std::vector<std::string> GtkWindowQueries::windows() const {
  return host_.window_labels();
}

std::optional<host::groups::WindowState> GtkWindowQueries::window(std::string_view label) const {
  GtkWindow* native = host_.native_window(label);
  auto facts = host_.window_facts(label);
  // Both are required: the facts supply the theme and the maximizable and minimizable flags.
  if (!native || !facts) return std::nullopt;
  GtkWidget* widget = GTK_WIDGET(native);
  const int scale = gtk_widget_get_scale_factor(widget);

  host::groups::WindowState state;
  const char* title = gtk_window_get_title(native);
  state.title = title ? title : "";
  state.scale_factor = scale;
  state.theme = facts->theme;

  int width = 0, height = 0;
  gtk_window_get_size(native, &width, &height);
  state.inner_size = device_size(width, height, scale);
  // The outer size starts equal to the inner size and is replaced by the frame extents only once
  // the window is realized.
  state.outer_size = state.inner_size;

  // For an unrealized window the flags stay zero, so maximized, minimized, fullscreen and
  // always_on_top all read false.
  GdkWindowState flags = static_cast<GdkWindowState>(0);
  if (GdkWindow* gdk = gtk_widget_get_window(widget)) {
    int x = 0, y = 0;
    gdk_window_get_origin(gdk, &x, &y);
    state.inner_position = device_position(x, y, scale);
    GdkRectangle frame;
    // Frame extents include the decorations the window manager adds, so the outer position can lie
    // left of and above the inner origin.
    gdk_window_get_frame_extents(gdk, &frame);
    state.outer_position = device_position(frame.x, frame.y, scale);
    state.outer_size = device_size(frame.width, frame.height, scale);
    flags = gdk_window_get_state(gdk);
  } else {
    // Not realized yet: where the window will be put.
    int x = 0, y = 0;
    gtk_window_get_position(native, &x, &y);
    // No frame is known yet, so the inner and outer positions are given the same point.
    state.inner_position = state.outer_position = device_position(x, y, scale);
  }

  state.maximized = (flags & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  state.minimized = (flags & GDK_WINDOW_STATE_ICONIFIED) != 0;
  state.fullscreen = (flags & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  state.always_on_top = (flags & GDK_WINDOW_STATE_ABOVE) != 0;
  state.focused = gtk_window_is_active(native);
  state.decorated = gtk_window_get_decorated(native);
  state.resizable = gtk_window_get_resizable(native);
  state.closable = gtk_window_get_deletable(native);
  state.maximizable = facts->maximizable;
  state.minimizable = facts->minimizable;
  state.visible = gtk_widget_get_visible(widget);
  state.enabled = gtk_widget_get_sensitive(widget);
  return state;
}

std::vector<MonitorInfo> GtkWindowQueries::monitors() const {
  std::vector<MonitorInfo> out;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return out;
  // An index that yields no monitor is skipped rather than ending the list.
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i)
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, i))
      out.push_back(monitor_info(monitor));
  return out;
}

std::optional<MonitorInfo> GtkWindowQueries::current_monitor(std::string_view label) const {
  GtkWindow* native = host_.native_window(label);
  GdkDisplay* display = gdk_display_get_default();
  GdkWindow* gdk = native ? gtk_widget_get_window(GTK_WIDGET(native)) : nullptr;
  if (!display || !gdk) return std::nullopt;
  // With no GdkWindow (not realized) the function has already returned nullopt above.
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, gdk);
  if (!monitor) return std::nullopt;
  return monitor_info(monitor);
}

std::optional<MonitorInfo> GtkWindowQueries::primary_monitor() const {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (!monitor) return std::nullopt;
  return monitor_info(monitor);
}

std::optional<host::groups::PointerPosition> GtkWindowQueries::cursor_position() const {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return std::nullopt;
  double x = 0, y = 0;
  gdk_device_get_position_double(pointer, nullptr, &x, &y);
  // floor rather than a cast's truncation picks the right monitor for negative fractional
  // positions: x = -0.5 floors to -1, whereas truncation would give 0.
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, static_cast<int>(std::floor(x)),
                                                         static_cast<int>(std::floor(y)));
  // With no monitor under the pointer the scale falls back to 1; otherwise the pointer is scaled
  // by the scale of the monitor it is on.
  const int scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
  return host::groups::PointerPosition{x * scale, y * scale};
}

bool GtkWindowQueries::toggle_maximize(std::string_view label) {
  GtkWindow* native = host_.native_window(label);
  if (!native) return false;
  // The toggle is decided from the current state; true only means the request was made for an
  // existing window.
  if (gtk_window_is_maximized(native))
    gtk_window_unmaximize(native);
  else
    gtk_window_maximize(native);
  return true;
}

// Each window's web view is the occupant of its content slot and carries the window's label.
std::vector<host::groups::WebViewState> GtkWindowQueries::webviews() const {
  std::vector<host::groups::WebViewState> out;
  for (const auto& label : host_.window_labels()) {
    auto facts = host_.window_facts(label);
    GtkWindow* native = host_.native_window(label);
    // Windows whose content slot is empty or holds something other than a WebKitWebView are left
    // out of the list.
    if (!facts || !native || !facts->content || !WEBKIT_IS_WEB_VIEW(facts->content)) continue;
    GtkWidget* view = facts->content;
    const int scale = gtk_widget_get_scale_factor(view);
    int x = 0, y = 0;
    // The translation fails when the view is not in the window's widget hierarchy; the position
    // then falls back to 0,0.
    if (!gtk_widget_translate_coordinates(view, GTK_WIDGET(native), 0, 0, &x, &y)) x = y = 0;
    host::groups::WebViewState state;
    state.label = label;
    // There is one view per window, so the view's label and its window's label are the same
    // string.
    state.window_label = label;
    state.position = device_position(x, y, scale);
    state.size = device_size(gtk_widget_get_allocated_width(view),
                             gtk_widget_get_allocated_height(view), scale);
    out.push_back(std::move(state));
  }
  return out;
}

host::groups::UiRunner ui_runner() {
  return [](std::function<void()> work) {
    // Runs at once on the thread that owns the default context; queued from any other.
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_work, new Work{std::move(work)},
                               free_work);
  };
}

std::unique_ptr<CommandGroup> make_window_group(const GtkWindowHost& host) {
  // Each group gets its own queries object holding a reference to the host, so the host must
  // outlive both groups.
  return host::groups::make_window_group(std::make_shared<GtkWindowQueries>(host), ui_runner());
}

std::unique_ptr<CommandGroup> make_webview_group(const GtkWindowHost& host) {
  return host::groups::make_webview_group(std::make_shared<GtkWindowQueries>(host), ui_runner());
}

}  // namespace velmar::gtk
