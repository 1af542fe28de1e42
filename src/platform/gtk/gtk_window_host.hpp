// The window host on GTK 3: the event loop (the default GLib main context), the top-level
// windows made from WindowSettings, and their events.
#pragma once

#include <gtk/gtk.h>

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/window_host.hpp"
#include "platform/gtk/desktop_theme.hpp"
#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/web_view.hpp"

namespace velmar::gtk {

// The program's name as the desktop sees it: WM_CLASS is (kProgramName, kProgramClass).
inline constexpr const char* kProgramName = "velmar";
inline constexpr const char* kProgramClass = "Velmar";

class GtkWindowHost final : public WindowHost {
 public:
  GtkWindowHost() = default;
  ~GtkWindowHost() override;

  Result<void> create_event_loop(WindowHostSink& sink) override;
  Result<void> create_window(const config::WindowSettings& settings, const IconRef& icon) override;
  void destroy_window(std::string_view label) override;
  Result<void> run_loop() override;
  void quit() override;

  GtkWindow* native_window(std::string_view label) const;
  // The window's content slot: the one child of the window, which fills its client area. A
  // plain placeholder holds it until the web view takes it. Replaces what is there with
  // `content` (which the window then owns); false when there is no such window.
  bool set_content(std::string_view label, GtkWidget* content);
  // Every window created from now on gets a web view from `factory`; without one, windows keep
  // their empty content slot.
  void set_web_views(std::unique_ptr<WebViewFactory> factory);
  // Labels of the open windows, in label order.
  std::vector<std::string> window_labels() const;
  // What the host keeps of a window that GTK cannot be asked about; nothing for an unknown label.
  struct WindowFacts {
    config::Theme theme = config::Theme::Light;  // the theme the window has now
    bool maximizable = true;
    bool minimizable = true;
    GtkWidget* content = nullptr;  // the content slot's occupant, owned by the window
  };
  std::optional<WindowFacts> window_facts(std::string_view label) const;

 private:
  struct Window;

  static gboolean on_ready(gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer window);
  static void on_destroy(GtkWidget*, gpointer window);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer window);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer window);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer window);
  static void on_scale_factor(GObject*, GParamSpec*, gpointer window);
  static void on_realize(GtkWidget*, gpointer window);
  Result<void> add_web_view(Window& window, const config::WindowSettings& settings);
  void page_closed(const std::string& label);
  // Drops every window, its web view and the web view factory, without reporting to the shell.
  void release_windows();
  void theme_changed();
  void report(std::string_view label, const WindowEvent& event);
  // Runs a callback of the shell; an exception is held, the loop ends, and run_loop rethrows.
  template <class F>
  void guarded(F&& f);

  std::unique_ptr<WebViewFactory> web_views_;  // outlives the windows' web views
  WindowHostSink* sink_ = nullptr;
  MainLoopPtr loop_;
  std::unique_ptr<DesktopThemeWatcher> theme_;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  std::exception_ptr held_;
  bool quit_requested_ = false;
};

// The host the program runs on.
std::unique_ptr<WindowHost> make_window_host();

}  // namespace velmar::gtk
