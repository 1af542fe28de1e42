/*
 * Runs GTK 3 top-level windows for the shell. create_event_loop must come first: it initializes
 * GTK, starts the desktop theme watcher, makes the main loop and stores the sink. create_window
 * then builds a window from its settings and files a Window record under its label in windows_,
 * and that record's address is the user data of every signal handler. Handlers turn GTK signals
 * into WindowEvents for the sink through guarded, which keeps the first exception and ends the
 * loop. run_loop runs the loop, then releases every window and rethrows what was kept.
 */
#include "platform/gtk/gtk_window_host.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "platform/gtk/object_ledger.hpp"

namespace velmar::gtk {

namespace {

// The CSS in background_css selects this widget name, so the placeholder takes the window's
// background colour.
constexpr const char* kContentPlaceholderName = "velmar-content-placeholder";

// lround rounds halves away from zero: 99.5 gives 100 and -0.5 gives -1.
int to_pixels(double logical) {
  return static_cast<int>(std::lround(logical));
}

// The initial inner size, within the size limits and, when asked, within the work area.
void initial_size(const config::WindowSettings& s, int& width, int& height) {
  // Maximums apply before minimums, so a minimum above the maximum wins: width 800, max 600, min
  // 700 goes 800 → 600 → 700.
  double w = s.width, h = s.height;
  if (s.max_width) w = std::min(w, *s.max_width);
  if (s.max_height) h = std::min(h, *s.max_height);
  if (s.min_width) w = std::max(w, *s.min_width);
  if (s.min_height) h = std::max(h, *s.min_height);
  // A bare true uses the default OverflowMargin, any margin value enables the clamp, and false
  // disables it. The primary monitor is used, else monitor 0; with no display or monitor nothing
  // is clamped. Example: work area 1920 wide, margin 100, requested 2000 gives min(2000, 1820) =
  // 1820.
  if (s.prevent_overflow) {
    config::OverflowMargin margin;
    if (auto* m = std::get_if<config::OverflowMargin>(&*s.prevent_overflow)) margin = *m;
    bool enabled =
        !std::holds_alternative<bool>(*s.prevent_overflow) || std::get<bool>(*s.prevent_overflow);
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    if (!monitor && display) monitor = gdk_display_get_monitor(display, 0);
    if (enabled && monitor) {
      GdkRectangle area;
      gdk_monitor_get_workarea(monitor, &area);  // logical pixels
      // std::max(0.0, …) keeps the bound from going negative when the margin is wider than the
      // work area.
      w = std::min(w, std::max(0.0, double(area.width) - margin.width));
      h = std::min(h, std::max(0.0, double(area.height) - margin.height));
    }
  }
  // Any result that rounds to zero or below still gives a 1×1 default size.
  width = std::max(1, to_pixels(w));
  height = std::max(1, to_pixels(h));
}

void apply_size_limits(GtkWindow* window, const config::WindowSettings& s) {
  // Without any limit no geometry hints are set at all.
  if (!s.min_width && !s.min_height && !s.max_width && !s.max_height) return;
  GdkGeometry geometry{};
  int hints = 0;
  if (s.min_width || s.min_height) {
    // The missing side of a pair gets 0 for a minimum or G_MAXINT for a maximum, so only the given
    // side constrains, while the one hint flag covers both.
    geometry.min_width = s.min_width ? to_pixels(*s.min_width) : 0;
    geometry.min_height = s.min_height ? to_pixels(*s.min_height) : 0;
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (s.max_width || s.max_height) {
    geometry.max_width = s.max_width ? to_pixels(*s.max_width) : G_MAXINT;
    geometry.max_height = s.max_height ? to_pixels(*s.max_height) : G_MAXINT;
    hints |= GDK_HINT_MAX_SIZE;
  }
  // nullptr makes the hints apply to the window itself.
  gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
}

GObjectPtr<GtkCssProvider> background_css(const config::Color& c) {
  // The alpha becomes a 0–1 fraction, e.g. 128 → 0.50196…; g_ascii_dtostr always writes '.' as the
  // decimal point, so the CSS parses in any locale.
  char alpha[G_ASCII_DTOSTR_BUF_SIZE];
  g_ascii_dtostr(alpha, sizeof alpha, c.a / 255.0);  // locale-independent decimal point
  // One rule selects both the window and the placeholder; background-image: none clears a theme
  // image that would cover the colour.
  std::string css = std::string("window, #") + kContentPlaceholderName +
                    " { background-color: rgba(" + std::to_string(c.r) + "," + std::to_string(c.g) +
                    "," + std::to_string(c.b) + "," + alpha + "); background-image: none; }";
  // Parse errors are ignored (no GError). The caller keeps the provider in Window::background for
  // the window's life.
  GObjectPtr<GtkCssProvider> provider(ledger::track(gtk_css_provider_new(), "css-provider"));
  gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1, nullptr);
  return provider;
}

// A provider on one widget's style context styles only that widget, so each widget to be coloured
// gets it separately; application priority ranks above theme providers.
void add_css(GtkWidget* widget, GtkCssProvider* provider) {
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

// One record per open window, owned by windows_. Its address is the user data of every signal
// handler, so it must live until on_destroy disconnects them. width/height/x/y start at impossible
// values, so the first configure-event reports both a resize and a move.
struct GtkWindowHost::Window {
  GtkWindowHost* host = nullptr;
  std::string label;
  ToplevelPtr widget;
  GtkWidget* content = nullptr;  // the content slot's current occupant, owned by the window
  std::optional<config::Theme> forced_theme;
  config::Theme theme = config::Theme::Light;
  GObjectPtr<GtkCssProvider> background;
  GObjectPtr<GdkPixbuf> icon;  // borrows the icon's read-only bytes
  // Set only when minimizing or maximizing is to be removed; applied in on_realize, once the
  // GdkWindow exists.
  std::optional<GdkWMFunction> functions;
  std::unique_ptr<WebView> web_view;
  int width = -1, height = -1, x = INT_MIN, y = INT_MIN;
};

GtkWindowHost::~GtkWindowHost() {
  release_windows();
  theme_.reset();
}

// The sink is cleared and every handler disconnected before windows_.clear() destroys the widgets.
// Otherwise on_destroy would report to the shell and erase from windows_ while the map is being
// cleared.
void GtkWindowHost::release_windows() {
  sink_ = nullptr;
  for (auto& [label, window] : windows_)
    g_signal_handlers_disconnect_by_data(window->widget.get(), window.get());
  windows_.clear();
  // The factory goes only after the windows, and with them their web views, are gone.
  web_views_.reset();
}

// Catches everything so no exception unwinds through GLib's C frames. Only the first exception is
// kept; later ones are dropped, and each still asks the loop to quit.
template <class F>
void GtkWindowHost::guarded(F&& f) {
  try {
    f();
  } catch (...) {
    if (!held_) held_ = std::current_exception();
    quit();
  }
}

// One loop per host: a second call fails before touching GTK.
Result<void> GtkWindowHost::create_event_loop(WindowHostSink& sink) {
  if (loop_) return make_error("the event loop already exists");
  g_set_prgname(kProgramName);
  if (!gtk_init_check(nullptr, nullptr))
    return make_error("unable to open the display (is DISPLAY set?)");
  // After initialization, which would otherwise replace it (and lose the copy).
  gdk_set_program_class(kProgramClass);
  theme_ = std::make_unique<DesktopThemeWatcher>();
  // The watcher's callback reaches theme_changed only under guarded.
  theme_->set_on_change([this] { guarded([this] { theme_changed(); }); });
  // FALSE: the loop on the default context is created but not yet running.
  loop_.reset(g_main_loop_new(nullptr, FALSE));
  // Set last, so a failed initialization leaves no sink.
  sink_ = &sink;
  return {};
}

Result<void> GtkWindowHost::create_window(const config::WindowSettings& s, const IconRef& icon) {
  if (!loop_) return make_error("the event loop does not exist");
  if (windows_.contains(s.label))
    return make_error("a window with the label `" + s.label + "` already exists");

  // The theme goes onto the GTK settings before the window exists, so the first paint has it.
  auto window = std::make_unique<Window>();
  window->host = this;
  window->label = s.label;
  window->forced_theme = s.theme;
  window->theme = choose_theme(s.theme, theme_->current());
  theme_->apply(window->theme);

  GtkWidget* widget = ledger::track(gtk_window_new(GTK_WINDOW_TOPLEVEL), "window");
  // On this failure the record is dropped and nothing is added to windows_.
  if (!widget) return make_error("unable to create the window `" + s.label + "`");
  window->widget.reset(widget);
  GtkWindow* native = GTK_WINDOW(widget);

  gtk_window_set_title(native, s.title.c_str());
  if (s.window_classname) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_window_set_wmclass(native, s.window_classname->c_str(), kProgramClass);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }

  int width = 0, height = 0;
  initial_size(s, width, height);
  gtk_window_set_default_size(native, width, height);
  apply_size_limits(native, s);
  gtk_window_set_resizable(native, s.resizable);
  gtk_window_set_decorated(native, s.decorations);
  gtk_window_set_deletable(native, s.closable);
  // The function set is computed only when a button must go, and is then built from scratch.
  // Example: resizable, closable, maximizable but not minimizable gives
  // MOVE|RESIZE|MAXIMIZE|CLOSE.
  if (!s.minimizable || !s.maximizable) {
    int functions = GDK_FUNC_MOVE | GDK_FUNC_RESIZE;
    if (!s.resizable) functions &= ~GDK_FUNC_RESIZE;
    if (s.minimizable) functions |= GDK_FUNC_MINIMIZE;
    if (s.maximizable) functions |= GDK_FUNC_MAXIMIZE;
    if (s.closable) functions |= GDK_FUNC_CLOSE;
    window->functions = static_cast<GdkWMFunction>(functions);
  }

  // An explicit position needs both x and y; otherwise the window is centred if asked, else the
  // window manager places it.
  if (s.x && s.y)
    gtk_window_move(native, to_pixels(*s.x), to_pixels(*s.y));
  else if (s.center)
    gtk_window_set_position(native, GTK_WIN_POS_CENTER);

  gtk_window_set_keep_above(native, s.always_on_top);
  gtk_window_set_keep_below(native, s.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(native, s.skip_taskbar);
  // skip_taskbar also hides the window from pagers.
  gtk_window_set_skip_pager_hint(native, s.skip_taskbar);
  gtk_window_set_accept_focus(native, s.focusable);
  // Focus on map is asked only for a window that can take focus at all.
  gtk_window_set_focus_on_map(native, s.focus && s.focusable);

  // contentProtected: X11 has no way to keep a window out of screen captures; not applied.
  // shadow: the window manager or compositor draws frames and shadows on X11; not applied.
  if (s.transparent) {
    // Without an RGBA visual on the screen, the window is still made app-paintable.
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget)))
      gtk_widget_set_visual(widget, rgba);
    gtk_widget_set_app_paintable(widget, TRUE);
  }

  // The buffer must hold width × height × 4 bytes, computed in size_t, e.g. 4096 for 32×32;
  // otherwise no icon is set. Rows are width × 4 bytes of 8-bit RGBA.
  if (icon.width && icon.height && icon.rgba.size() >= size_t{icon.width} * icon.height * 4) {
    // The pixbuf points at the icon's read-only bytes: no copy, nothing to free.
    window->icon.reset(ledger::track(
        gdk_pixbuf_new_from_data(const_cast<guchar*>(icon.rgba.data()), GDK_COLORSPACE_RGB, TRUE, 8,
                                 static_cast<int>(icon.width), static_cast<int>(icon.height),
                                 static_cast<int>(icon.width * 4), nullptr, nullptr),
        "icon"));
    gtk_window_set_icon(native, window->icon.get());
  }

  // The content slot: a plain placeholder until the web view takes its place.
  GtkWidget* placeholder = ledger::track(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0), "placeholder");
  gtk_widget_set_name(placeholder, kContentPlaceholderName);
  gtk_container_add(GTK_CONTAINER(native), placeholder);
  // Showing the window later shows only the window itself, so the child is shown here.
  gtk_widget_show(placeholder);
  // A plain pointer: the container holds the placeholder's reference.
  window->content = placeholder;

  if (s.background_color) {
    window->background = background_css(*s.background_color);
    add_css(widget, window->background.get());
    // Both widgets need the provider, since it only styles the widget it is added to.
    add_css(placeholder, window->background.get());
  }

  // The pointee stays put when the unique_ptr moves into windows_, so this address stays valid for
  // the handlers.
  Window* w = window.get();
  g_signal_connect(widget, "delete-event", G_CALLBACK(on_delete), w);
  g_signal_connect(widget, "destroy", G_CALLBACK(on_destroy), w);
  g_signal_connect(widget, "configure-event", G_CALLBACK(on_configure), w);
  g_signal_connect(widget, "focus-in-event", G_CALLBACK(on_focus_in), w);
  g_signal_connect(widget, "focus-out-event", G_CALLBACK(on_focus_out), w);
  g_signal_connect(widget, "notify::scale-factor", G_CALLBACK(on_scale_factor), w);
  // Connected after GTK's own realize handler, so the GdkWindow exists when on_realize runs.
  g_signal_connect_after(widget, "realize", G_CALLBACK(on_realize), w);

  if (s.maximized) gtk_window_maximize(native);
  if (s.fullscreen) gtk_window_fullscreen(native);

  // The contains check above guarantees this emplace inserts.
  Window& added = *windows_.emplace(s.label, std::move(window)).first->second;
  if (s.visible) gtk_widget_show(widget);
  // The window is on screen before its web view exists.
  if (web_views_) return add_web_view(added, s);
  return {};
}

void GtkWindowHost::set_web_views(std::unique_ptr<WebViewFactory> factory) {
  web_views_ = std::move(factory);
}

// The callbacks capture the label by value and look the window up again, so after the window is
// gone set_content returns false and page_closed does nothing. On a factory error the window stays
// open, without a web view.
Result<void> GtkWindowHost::add_web_view(Window& window, const config::WindowSettings& s) {
  std::string label = window.label;
  auto view = web_views_->create(
      GTK_WINDOW(window.widget.get()), s,
      [this, label](GtkWidget* widget) { set_content(label, widget); },
      [this, label] { guarded([&] { page_closed(label); }); });
  if (!view) return view.error();
  window.web_view = std::move(view).value();
  return {};
}

// The page closed its window: the web view goes, the window stays open and empty.
void GtkWindowHost::page_closed(const std::string& label) {
  // An unknown window, or one whose web view is already gone, is ignored, so repeated closes do
  // nothing.
  auto it = windows_.find(label);
  if (it == windows_.end() || !it->second->web_view) return;
  GtkWidget* placeholder = ledger::track(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0), "placeholder");
  gtk_widget_set_name(placeholder, kContentPlaceholderName);
  if (it->second->background) add_css(placeholder, it->second->background.get());
  // The placeholder takes the slot, removing the web view's widget from the window, before the
  // WebView object is destroyed.
  set_content(label, placeholder);
  it->second->web_view.reset();
}

void GtkWindowHost::destroy_window(std::string_view label) {
  auto it = windows_.find(label);
  // An unknown label is ignored.
  if (it == windows_.end()) return;
  // on_destroy drops the entry and reports the window gone.
  gtk_widget_destroy(it->second->widget.get());
}

Result<void> GtkWindowHost::run_loop() {
  if (!loop_) return make_error("the event loop does not exist");
  // After quit() the loop is never run and loop_ready never fires. The idle source runs once at
  // high priority, ahead of ready default-priority sources.
  if (!quit_requested_) {
    g_idle_add_full(G_PRIORITY_HIGH, on_ready, this, nullptr);
    g_main_loop_run(loop_.get());
  }
  // The web views and the page bridge hold on to the shell: they go while it is still there.
  release_windows();
  // exchange clears held_, so a later run_loop does not rethrow the same exception.
  if (held_) std::rethrow_exception(std::exchange(held_, nullptr));
  return {};
}

void GtkWindowHost::quit() {
  // The flag stays set, so a run_loop after quit() returns at once.
  quit_requested_ = true;
  if (loop_) g_main_loop_quit(loop_.get());
}

GtkWindow* GtkWindowHost::native_window(std::string_view label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : GTK_WINDOW(it->second->widget.get());
}

bool GtkWindowHost::set_content(std::string_view label, GtkWidget* content) {
  auto it = windows_.find(label);
  // A null content is refused, leaving the current occupant in place.
  if (it == windows_.end() || !content) return false;
  Window& w = *it->second;
  GtkContainer* container = GTK_CONTAINER(w.widget.get());
  gtk_container_remove(container, w.content);  // the window held the only reference
  gtk_container_add(container, content);
  gtk_widget_show(content);
  w.content = content;
  return true;
}

// std::map keeps the labels sorted.
std::vector<std::string> GtkWindowHost::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& [label, window] : windows_) labels.push_back(label);
  return labels;
}

std::optional<GtkWindowHost::WindowFacts> GtkWindowHost::window_facts(
    std::string_view label) const {
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  const Window& w = *it->second;
  WindowFacts facts;
  facts.theme = w.theme;
  // Without a recorded function set both flags keep their default true, since the set is recorded
  // only when one of them is off.
  if (w.functions) {
    facts.maximizable = (*w.functions & GDK_FUNC_MAXIMIZE) != 0;
    facts.minimizable = (*w.functions & GDK_FUNC_MINIMIZE) != 0;
  }
  facts.content = w.content;
  return facts;
}

void GtkWindowHost::report(std::string_view label, const WindowEvent& event) {
  guarded([&] {
    if (sink_) sink_->window_event(label, event);
  });
}

void GtkWindowHost::theme_changed() {
  // Events are reported only after the loop: the sink may destroy a window, and on_destroy would
  // then erase from windows_ under the iteration.
  std::vector<std::pair<std::string, config::Theme>> changed;
  for (auto& [label, window] : windows_) {
    config::Theme theme = choose_theme(window->forced_theme, theme_->current());
    if (theme == window->theme) continue;
    window->theme = theme;
    theme_->apply(theme);
    changed.emplace_back(label, theme);
  }
  for (const auto& [label, theme] : changed) report(label, window_event::ThemeChanged{theme});
}

gboolean GtkWindowHost::on_ready(gpointer self_ptr) {
  auto* self = static_cast<GtkWindowHost*>(self_ptr);
  self->guarded([self] {
    if (self->sink_) self->sink_->loop_ready();
  });
  return G_SOURCE_REMOVE;
}

// Always returns TRUE, so GTK's default handler never destroys the window. It goes only through
// destroy_window, when the sink allows the close or there is no sink. The label is copied because
// destroy_window frees w.
gboolean GtkWindowHost::on_delete(GtkWidget*, GdkEvent*, gpointer window_ptr) {
  auto* w = static_cast<Window*>(window_ptr);
  GtkWindowHost* host = w->host;
  host->guarded([&] {
    std::string label = w->label;
    auto decision = host->sink_ ? host->sink_->close_requested(label) : CloseDecision::Allow;
    if (decision == CloseDecision::Allow) host->destroy_window(label);
  });
  return TRUE;  // the window is destroyed above, or stays
}

// Handlers are disconnected first so no later signal reaches w. release() stops the ToplevelPtr
// from destroying the widget a second time. The label is copied because erase frees w.
void GtkWindowHost::on_destroy(GtkWidget* widget, gpointer window_ptr) {
  auto* w = static_cast<Window*>(window_ptr);
  GtkWindowHost* host = w->host;
  g_signal_handlers_disconnect_by_data(widget, w);
  (void)w->widget.release();  // GTK is destroying it already
  host->guarded([&] {
    std::string label = w->label;
    host->windows_.erase(label);  // w is gone from here on
    host->report(label, window_event::Destroyed{});
  });
}

gboolean GtkWindowHost::on_configure(GtkWidget* widget, GdkEventConfigure* event,
                                     gpointer window_ptr) {
  auto* w = static_cast<Window*>(window_ptr);
  GtkWindowHost* host = w->host;
  host->guarded([&] {
    int scale = gtk_widget_get_scale_factor(widget);
    // Configure sizes and gtk_window_get_position are in logical pixels; multiplying by the scale
    // factor gives physical ones, e.g. 800×600 at scale 2 → 1600×1200. Only changes since the last
    // configure-event are reported.
    int width = event->width * scale, height = event->height * scale;
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
    x *= scale;
    y *= scale;
    std::string label = w->label;
    bool resized = width != w->width || height != w->height;
    bool moved = x != w->x || y != w->y;
    w->width = width;
    w->height = height;
    w->x = x;
    w->y = y;
    if (resized) host->report(label, window_event::Resized{width, height});
    if (moved) host->report(label, window_event::Moved{x, y});
  });
  return FALSE;
}

gboolean GtkWindowHost::on_focus_in(GtkWidget*, GdkEvent*, gpointer window_ptr) {
  auto* w = static_cast<Window*>(window_ptr);
  w->host->guarded([&] { w->host->report(std::string(w->label), window_event::Focus{true}); });
  return FALSE;
}

gboolean GtkWindowHost::on_focus_out(GtkWidget*, GdkEvent*, gpointer window_ptr) {
  auto* w = static_cast<Window*>(window_ptr);
  w->host->guarded([&] { w->host->report(std::string(w->label), window_event::Focus{false}); });
  return FALSE;
}

// GTK works in logical pixels: a new scale factor keeps the window's logical size by itself.
void GtkWindowHost::on_scale_factor(GObject* object, GParamSpec*, gpointer window_ptr) {
  // Reports the new scale with the physical size, e.g. logical 1000×700 at scale 2 →
  // ScaleFactorChanged{2.0, 2000, 1400}.
  auto* w = static_cast<Window*>(window_ptr);
  w->host->guarded([&] {
    GtkWidget* widget = GTK_WIDGET(object);
    int scale = gtk_widget_get_scale_factor(widget);
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
    w->host->report(std::string(w->label),
                    window_event::ScaleFactorChanged{double(scale), width * scale, height * scale});
  });
}

void GtkWindowHost::on_realize(GtkWidget* widget, gpointer window_ptr) {
  auto* w = static_cast<Window*>(window_ptr);
  // Applied only when create_window recorded a function set.
  if (w->functions) gdk_window_set_functions(gtk_widget_get_window(widget), *w->functions);
}

// The factory returns a host whose event loop and windows still have to be created.
std::unique_ptr<WindowHost> make_window_host() {
  return std::make_unique<GtkWindowHost>();
}

}  // namespace velmar::gtk
