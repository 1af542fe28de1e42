/*
 * Pure window rules that platform code calls with values read from the system. Settings become
 * flags, and flags become Win32 style bits. The creation variant holds back state that is applied
 * after the window exists. Geometry runs in this order: geometry_request from settings,
 * place_before_creation for centring and the overflow guard on the chosen monitor, then
 * creation_placement and outer_size for the values passed to window creation. scale_factor_change
 * handles later DPI moves. The theme helpers turn registry, portal and GTK answers into the inputs
 * of decide_theme.
 */
#include "host/window_rules.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmar::host {

using config::Theme;

WindowFlags window_flags(const config::WindowSettings& s) {
  // Flags not set from settings here (child, popup, minimized, click_through, right_to_left,
  // no_redirection_bitmap) keep their false default.
  WindowFlags f;
  f.resizable = s.resizable;
  f.visible = s.visible;
  f.on_taskbar = !s.parent.has_value();
  f.topmost = s.always_on_top;
  f.transparent = s.transparent;
  f.maximized = s.maximized;
  f.always_on_bottom = s.always_on_bottom;
  f.minimizable = s.minimizable;
  f.maximizable = s.maximizable;
  f.closable = s.closable;
  f.fullscreen = s.fullscreen;
  f.show_without_focus = !s.focus;
  f.decorated = s.decorations;
  f.undecorated_shadow = s.shadow;
  f.focusable = s.focusable;
  return f;
}

WindowStyles window_styles(const WindowFlags& f) {
  using namespace win32;
  WindowStyles w;
  // A child window gets only child and clip-siblings; a top-level one also gets a caption and
  // system menu, to which the optional boxes are added below.
  w.style = f.child ? (kWsChild | kWsClipSiblings) : (kWsClipSiblings | kWsCaption | kWsSysMenu);
  w.ex_style = kWsExWindowEdge | kWsExAcceptFiles;
  if (f.popup) w.style |= kWsPopup;
  if (f.resizable) w.style |= kWsSizeBox;
  if (f.minimizable) w.style |= kWsMinimizeBox;
  if (f.maximizable) w.style |= kWsMaximizeBox;
  if (f.maximized) w.style |= kWsMaximize;
  if (f.minimized) w.style |= kWsMinimize;
  if (f.visible) w.style |= kWsVisible;
  // Applied after the additions above, so fullscreen strips the caption, system menu, sizing and
  // min/max boxes even when the flags asked for them.
  if (f.fullscreen) w.style &= ~kWsOverlappedWindow;

  if (f.on_taskbar) w.ex_style |= kWsExAppWindow;
  if (f.topmost) w.ex_style |= kWsExTopmost;
  if (f.no_redirection_bitmap) w.ex_style |= kWsExNoRedirectionBitmap;
  if (f.click_through) w.ex_style |= kWsExLayered | kWsExTransparent;
  if (f.right_to_left) w.ex_style |= kWsExLayoutRtl | kWsExRtlReading | kWsExRight;
  if (!f.focusable) w.ex_style |= kWsExNoActivate;
  return w;
}

WindowStyles creation_styles(const WindowFlags& flags) {
  // Works on a copy so the caller's flags still describe the target state to apply once the window
  // exists.
  WindowFlags at_creation = flags;
  at_creation.visible = false;
  at_creation.maximized = false;
  at_creation.minimized = false;
  at_creation.fullscreen = false;
  return window_styles(at_creation);
}

double scale_factor(const Monitor& monitor) {
  // An unknown DPI counts as 96, giving 1.0; for example a DPI of 144 gives 1.5.
  const uint32_t dpi = monitor.dpi.value_or(win32::kUserDefaultScreenDpi);
  return static_cast<double>(dpi) / win32::kUserDefaultScreenDpi;
}

GeometryRequest geometry_request(const config::WindowSettings& s) {
  GeometryRequest r;
  r.inner_size = LogicalSize{s.width, s.height};
  // A position is kept only when both coordinates are given; one coordinate alone is dropped.
  if (s.x && s.y) r.position = LogicalPosition{*s.x, *s.y};
  r.limits = SizeLimits{s.min_width, s.min_height, s.max_width, s.max_height};
  r.center = s.center;
  r.prevent_overflow = s.prevent_overflow;
  r.decorations = s.decorations;
  return r;
}

namespace {

int32_t to_pixels(double value) {
  const double rounded = std::round(value);
  // Written as a negated comparison so that NaN also maps to the int32 minimum; std::round sends
  // 2.5 to 3 and -2.5 to -3.
  if (!(rounded >= std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (rounded > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(rounded);
}

PhysicalPosition to_physical(LogicalPosition p, double scale) {
  return {to_pixels(p.x * scale), to_pixels(p.y * scale)};
}

bool contains(const Rect& r, PhysicalPosition p) {
  // Half-open, like Win32 rectangles: a point on right or bottom belongs to the next monitor.
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

double clamp_to_limits(double value, const std::optional<double>& min,
                       const std::optional<double>& max) {
  // The maximum is applied first, so the minimum wins when the two conflict; with min 500 and max
  // 400, 450 becomes 500.
  if (max) value = std::min(value, *max);
  if (min) value = std::max(value, *min);
  return value;
}

// The margin kept free by the overflow guard, or absent when the guard is off.
std::optional<config::OverflowMargin> overflow_margin(
    const std::optional<config::PreventOverflow>& setting) {
  if (!setting) return std::nullopt;
  // true turns the guard on with a default-constructed margin; false turns it off; an explicit
  // margin is used as given.
  if (const bool* on = std::get_if<bool>(&*setting)) {
    return *on ? std::optional(config::OverflowMargin{}) : std::nullopt;
  }
  return std::get<config::OverflowMargin>(*setting);
}

}  // namespace

const Monitor* monitor_at(LogicalPosition position, std::span<const Monitor> monitors) {
  for (const Monitor& m : monitors) {
    // Each monitor converts the position with its own scale, and the first match in span order is
    // returned.
    if (contains(m.area, to_physical(position, scale_factor(m)))) return &m;
  }
  return nullptr;
}

const Monitor* primary_monitor(std::span<const Monitor> monitors) {
  for (const Monitor& m : monitors) {
    if (m.primary) return &m;
  }
  return nullptr;
}

PhysicalSize inner_physical_size(const std::optional<LogicalSize>& inner, const SizeLimits& limits,
                                 double scale) {
  if (inner) {
    return {
        to_pixels(clamp_to_limits(inner->width, limits.min_width, limits.max_width) * scale),
        to_pixels(clamp_to_limits(inner->height, limits.min_height, limits.max_height) * scale)};
  }
  // Without a requested size, the 800 x 600 default is already physical, so the limits are scaled
  // and rounded instead. At scale 1.5, a min_width of 600 becomes 900, giving a width of 900.
  auto physical_limit = [scale](const std::optional<double>& logical) -> std::optional<double> {
    if (!logical) return std::nullopt;
    return std::round(*logical * scale);
  };
  return {to_pixels(clamp_to_limits(800, physical_limit(limits.min_width),
                                    physical_limit(limits.max_width))),
          to_pixels(clamp_to_limits(600, physical_limit(limits.min_height),
                                    physical_limit(limits.max_height)))};
}

GeometryRequest place_before_creation(GeometryRequest request, std::span<const Monitor> monitors,
                                      std::optional<Rect> frame_allowance) {
  const std::optional<config::OverflowMargin> margin = overflow_margin(request.prevent_overflow);
  if (!request.center && !margin) return request;

  const Monitor* monitor =
      request.position ? monitor_at(*request.position, monitors) : primary_monitor(monitors);
  // With no matching or primary monitor, the request is returned untouched, with neither centring
  // nor guard.
  if (monitor == nullptr) return request;
  const double scale = scale_factor(*monitor);

  const PhysicalSize requested = inner_physical_size(request.inner_size, request.limits, scale);
  int64_t inner_width = requested.width;
  int64_t inner_height = requested.height;

  // The caption counts in the height; the bottom frame is left out.
  int64_t placement_height = inner_height;
  int64_t frame_width = 0;
  if (request.decorations && frame_allowance) {
    frame_width = frame_allowance->width();
    // For an empty rectangle, AdjustWindowRect gives a negative top, so negating it adds the
    // caption and top border height.
    placement_height += -int64_t{frame_allowance->top};
  }

  const Rect& work = monitor->work_area;
  if (margin) {
    const int64_t allowed_width = work.width() - margin->width;
    const int64_t allowed_height = work.height() - margin->height;
    // Example at scale 1 with a zero margin: work area 1920x1040, inner 2000x1200, top -31.
    // Placement height is 1231. The width is cut to 1920 and the height to 1200-191=1009, so
    // placement equals 1040. When nothing overflows, the inner size stays as requested, even when
    // absent.
    if (inner_width > allowed_width || placement_height > allowed_height) {
      inner_width = std::max<int64_t>(0, std::min(inner_width, allowed_width));
      if (placement_height > allowed_height) {
        inner_height = std::max<int64_t>(0, inner_height - (placement_height - allowed_height));
        placement_height = allowed_height;
      }
      request.inner_size = LogicalSize{static_cast<double>(inner_width) / scale,
                                       static_cast<double>(inner_height) / scale};
    }
  }

  if (request.center) {
    // Integer division rounds towards zero, also for a window larger than the work area.
    const int64_t width = inner_width + frame_width;
    // Continuing the example with a frame width of 16: x = left + (1920-1936)/2 = left-8, and y =
    // top.
    const int64_t x = work.left + (work.width() - width) / 2;
    const int64_t y = work.top + (work.height() - placement_height) / 2;
    request.position =
        LogicalPosition{static_cast<double>(x) / scale, static_cast<double>(y) / scale};
  }
  return request;
}

CreationPlacement creation_placement(const std::optional<LogicalPosition>& position,
                                     std::span<const Monitor> monitors) {
  if (position) {
    if (const Monitor* m = monitor_at(*position, monitors)) {
      const double scale = scale_factor(*m);
      return {to_physical(*position, scale), scale};
    }
  }
  const Monitor* primary = primary_monitor(monitors);
  // A position on no monitor is dropped, and creation then uses the primary monitor's scale, or
  // 1.0 without one.
  return {std::nullopt, primary ? scale_factor(*primary) : 1.0};
}

PhysicalSize outer_size(PhysicalSize inner, bool decorations, bool shadow,
                        std::optional<Rect> frame, Margins shadow_margins) {
  auto grow = [&inner](int64_t dw, int64_t dh) {
    // Each dimension is clamped to [0, int32 max], so a frame larger than a negative inner size
    // cannot go negative.
    return PhysicalSize{static_cast<int32_t>(std::clamp<int64_t>(
                            inner.width + dw, 0, std::numeric_limits<int32_t>::max())),
                        static_cast<int32_t>(std::clamp<int64_t>(
                            inner.height + dh, 0, std::numeric_limits<int32_t>::max()))};
  };
  // Decorations take precedence over the shadow; without a frame rectangle the inner size is used
  // unchanged.
  if (decorations) return frame ? grow(frame->width(), frame->height()) : inner;
  if (shadow) {
    return grow(int64_t{shadow_margins.left} + shadow_margins.right,
                int64_t{shadow_margins.top} + shadow_margins.bottom);
  }
  return inner;
}

std::optional<ScaleChange> scale_factor_change(double current_scale, uint32_t new_dpi,
                                               PhysicalSize current_inner, bool maximized,
                                               bool fullscreen) {
  // Example: current scale 1.0 and new DPI 144 give 1.5, and an 800x600 window becomes 1200x900.
  const double scale = static_cast<double>(new_dpi) / win32::kUserDefaultScreenDpi;
  if (std::abs(scale - current_scale) < std::numeric_limits<double>::epsilon()) {
    return std::nullopt;
  }
  if (maximized || fullscreen) return ScaleChange{scale, current_inner};
  return ScaleChange{scale,
                     {to_pixels(current_inner.width / current_scale * scale),
                      to_pixels(current_inner.height / current_scale * scale)}};
}

Theme decide_theme(const ThemeInputs& in) {
  if (in.forced) return *in.forced;
  // High contrast forces Light ahead of both the desktop preference and the fallback; only an
  // explicit `forced` theme overrides it.
  if (in.high_contrast) return Theme::Light;
  if (in.desktop_preference) return *in.desktop_preference;
  return in.fallback.value_or(Theme::Light);
}

std::optional<Theme> theme_from_apps_use_light_theme(std::optional<uint32_t> value) {
  if (!value) return std::nullopt;
  return *value == 0 ? Theme::Dark : Theme::Light;
}

std::optional<Theme> theme_from_color_scheme(std::optional<uint32_t> value) {
  // An absent optional compares unequal to both values and so yields no preference.
  if (value == 1u) return Theme::Dark;
  if (value == 2u) return Theme::Light;
  return std::nullopt;
}

Theme gtk_theme(bool prefer_dark, std::string_view theme_name) {
  if (prefer_dark || theme_name.ends_with("-dark") || theme_name.ends_with(":dark")) {
    return Theme::Dark;
  }
  return Theme::Light;
}

std::optional<uint32_t> dark_mode_attribute(uint32_t windows_build) {
  // Example: build 17762 gives none, 18362 gives 19, and 18986 or later gives 20.
  if (windows_build < win32::kFirstDarkModeBuild) return std::nullopt;
  return windows_build < win32::kDocumentedDarkModeAttributeBuild
             ? win32::kDarkModeAttributeBefore20H1
             : win32::kDarkModeAttribute;
}

}  // namespace velmar::host
