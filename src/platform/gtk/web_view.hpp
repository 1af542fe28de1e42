// The web view of a window on WebKitGTK: the engine's environment (one web context per data
// folder), the settings every view gets, and the answers to the engine's own events.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "config/window_settings.hpp"
#include "host/engine_options.hpp"
#include "lib/result.hpp"
#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/page_bridge.hpp"

namespace velmar::gtk {

// The folder of the engine's helper programs, as found from the installed library at build time.
std::filesystem::path default_engine_helper_dir();
// Whether the engine's helper programs (WebKitWebProcess, WebKitNetworkProcess) are in `dir`.
bool engine_runtime_present(const std::filesystem::path& dir);
// Whether the machine has a GPU that GL can draw with (a DRM render node).
bool gpu_present();

struct WebEngineOptions {
  std::filesystem::path helper_dir = default_engine_helper_dir();
  // Replaces the compositing chosen for the machine (tests and benchmarks compare them).
  std::optional<host::Compositing> compositing;
};

class WebView;

// Makes the web views of the windows: one web context per data folder, shared by every view
// that uses it, and the run's page bridge.
class WebViewFactory {
 public:
  // Checks once whether the engine is installed.
  WebViewFactory(std::string identifier, std::unique_ptr<PageBridge> bridge,
                 WebEngineOptions options = {});
  ~WebViewFactory();
  WebViewFactory(const WebViewFactory&) = delete;
  WebViewFactory& operator=(const WebViewFactory&) = delete;

  bool runtime_present() const { return runtime_present_; }

  // Creates the web view of `window`, which is already on screen, and starts its first
  // navigation. `put_in_window` puts the view into the window's content slot. `on_page_closed`
  // runs (from the loop, later) when the page closed its window: the owner then drops the view.
  Result<std::unique_ptr<WebView>> create(GtkWindow* window, const config::WindowSettings& settings,
                                          const std::function<void(GtkWidget*)>& put_in_window,
                                          std::function<void()> on_page_closed);

 private:
  friend class WebView;
  struct Context;
  Context* context_for(const config::WindowSettings& settings);
  static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self);
  static gboolean on_decide_destination(WebKitDownload* download, const char* suggested,
                                        gpointer self);
  static void on_download_done(WebKitDownload* download, gpointer self);

  std::string identifier_;
  std::unique_ptr<PageBridge> bridge_;
  bool runtime_present_ = false;
  host::Compositing compositing_;
  host::WebContextStore store_;
  std::map<std::pair<std::optional<std::filesystem::path>, bool>, std::unique_ptr<Context>>
      contexts_;
  std::set<std::string> downloads_in_progress_;  // destinations chosen, not finished yet
};

class WebView {
 public:
  ~WebView();
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  GtkWidget* widget() const { return GTK_WIDGET(view_.get()); }
  WebKitWebView* view() const { return view_.get(); }

 private:
  friend class WebViewFactory;
  WebView() = default;

  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
  static void on_close(WebKitWebView*, gpointer self);
  static gboolean on_page_closed_idle(gpointer self);
  static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer self);
  static gboolean on_event(GtkWidget*, GdkEvent* event, gpointer self);
  static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request,
                                        gpointer self);
  static gboolean on_drag_motion(GtkWidget*, GdkDragContext*, int x, int y, guint time,
                                 gpointer self);
  static gboolean on_drag_drop(GtkWidget*, GdkDragContext*, int x, int y, guint time,
                               gpointer self);
  static void on_drag_leave(GtkWidget*, GdkDragContext*, guint time, gpointer self);
  static void on_drag_data_received(GtkWidget*, GdkDragContext*, int x, int y, GtkSelectionData*,
                                    guint info, guint time, gpointer self);
  static gboolean on_drag_leave_idle(gpointer self);
  bool drag_is_ours(GdkDragContext* context) const;
  void report_drag(const char* kind, int x, int y);
  // A leave that is still waiting to be reported was only the drag moving on: forget it.
  void cancel_pending_leave();
  void zoom_by(double factor);
  void detach_bridge();

  WebViewFactory* factory_ = nullptr;
  GtkWindow* window_ = nullptr;
  GObjectPtr<WebKitWebView> view_;
  std::string label_, window_label_;
  bool zoom_enabled_ = false;
  bool attached_ = false;
  std::function<void()> on_page_closed_;
  guint closed_idle_ = 0;
  std::set<GdkEventSequence*> touches_;

  // A file drag from outside, taken away from the engine.
  struct Drag {
    GdkDragContext* context = nullptr;  // identity only
    bool entered = false, requested = false, dropping = false;
    int x = 0, y = 0;  // device pixels, in the view
    std::vector<std::string> paths;
  } drag_;
  guint drag_leave_idle_ = 0;
};

}  // namespace velmar::gtk
