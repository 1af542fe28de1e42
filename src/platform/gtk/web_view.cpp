/*
 * Creates the WebKitGTK web views of windows, checks for the engine's helper programs, and handles
 * the downloads, keys, zoom, pinch, permission prompts and file drags of each view. WebViewFactory
 * shares one web context, with its website data manager, among all windows whose data folder and
 * incognito flag match, and it owns the page bridge, the store and the set of downloads in
 * progress. Each WebView keeps a raw pointer back to its factory and leaves the store and the
 * bridge at most once. For a file drag, the first motion asks for the URI list, the arriving data
 * reports "enter" or "drop", and a leave is reported later from an idle callback so that a drop
 * can cancel it.
 */
#include "platform/gtk/web_view.hpp"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "host/web_view_rules.hpp"
#include "platform/gtk/object_ledger.hpp"

#ifndef VELMAR_WEBKIT_HELPER_DIR
// With this empty default, default_engine_helper_dir returns an empty path, and
// engine_runtime_present reports false for an empty path.
#define VELMAR_WEBKIT_HELPER_DIR ""
#endif

namespace velmar::gtk {

namespace fs = std::filesystem;

namespace {

// Deleter for strings that GLib or GDK hand over to be released with g_free, such as the results
// of g_filename_from_uri, g_filename_to_uri and gdk_atom_name.
struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<char, GFree>;

// The null check lets the unique_ptr hold a null result of webkit_network_proxy_settings_new.
struct ProxySettingsFree {
  void operator()(WebKitNetworkProxySettings* s) const {
    if (s) webkit_network_proxy_settings_free(s);
  }
};

// A null or empty base directory gives nullopt, so host::user_data_folder gets no base instead of
// an empty path.
std::optional<fs::path> user_folder(const char* base) {
  if (!base || !*base) return std::nullopt;
  return fs::path(base);
}

// The origin of the view's current page, for the prompts.
std::string page_site(WebKitWebView* view) {
  // With no page loaded there is no URI, and the prompt gets an empty site; an unparseable URI is
  // shown as it is.
  const char* uri = webkit_web_view_get_uri(view);
  if (!uri) return {};
  auto url = Url::parse(uri);
  if (!url) return uri;
  std::string origin = url->origin();
  // An origin that serializes as "null" tells the user nothing, so the full address is shown
  // instead.
  return origin == "null" ? url->href() : origin;
}

WebKitHardwareAccelerationPolicy acceleration_policy(host::Compositing compositing) {
  switch (compositing) {
    case host::Compositing::Always:
      return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
    case host::Compositing::Never:
      return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
    case host::Compositing::OnDemand:
      break;
  }
  // OnDemand, and any value the switch does not list, map to the engine's on-demand policy.
  return WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND;
}

// A media request for neither audio nor video, or any other request type, gives nullopt, and the
// caller then leaves the request to the engine.
std::optional<host::PermissionKind> permission_kind(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return host::PermissionKind::Geolocation;
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request))
    return host::PermissionKind::Notifications;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    bool audio = webkit_user_media_permission_is_for_audio_device(media);
    bool video = webkit_user_media_permission_is_for_video_device(media);
    if (audio && video) return host::PermissionKind::CameraAndMicrophone;
    if (video) return host::PermissionKind::Camera;
    if (audio) return host::PermissionKind::Microphone;
  }
  return std::nullopt;
}

// Only Allow grants the request; Deny, or any other response such as closing the dialog, denies
// it. Destroying the dialog drops its "request" data, which releases the reference taken in
// on_permission_request.
void on_permission_response(GtkDialog* dialog, int response, gpointer) {
  auto* request =
      static_cast<WebKitPermissionRequest*>(g_object_get_data(G_OBJECT(dialog), "request"));
  if (request) {
    if (response == GTK_RESPONSE_ACCEPT)
      webkit_permission_request_allow(request);
    else
      webkit_permission_request_deny(request);
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// The dragged file paths of a text/uri-list.
std::vector<std::string> dropped_paths(GtkSelectionData* data) {
  std::vector<std::string> paths;
  char** uris = gtk_selection_data_get_uris(data);
  if (!uris) return paths;
  // Each URI is turned into a local file name; a URI that g_filename_from_uri rejects (a non-file
  // URI, for example) is skipped, so the list can be shorter than the drag.
  for (char** uri = uris; *uri; ++uri) {
    GCharPtr path(g_filename_from_uri(*uri, nullptr, nullptr));
    if (path) paths.emplace_back(path.get());
  }
  g_strfreev(uris);
  return paths;
}

}  // namespace

bool gpu_present() {
  // Mesa draws with a GPU through a DRM render node; without one it falls back to software.
  std::error_code ec;
  // With the error_code overload, a missing or unreadable /dev/dri gives an empty loop and so
  // false, instead of an exception.
  for (const auto& entry : fs::directory_iterator("/dev/dri", ec)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

fs::path default_engine_helper_dir() {
  return VELMAR_WEBKIT_HELPER_DIR;
}

// Both helper programs must exist and be executable by this process; an empty directory counts as
// absent.
bool engine_runtime_present(const fs::path& dir) {
  if (dir.empty()) return false;
  for (const char* helper : {"WebKitWebProcess", "WebKitNetworkProcess"}) {
    if (access((dir / helper).c_str(), X_OK) != 0) return false;
  }
  return true;
}

// One per key of contexts_; the field holding the data manager keeps its own reference for as long
// as the context lives.
struct WebViewFactory::Context {
  GObjectPtr<WebKitWebsiteDataManager> data;
  GObjectPtr<WebKitWebContext> context;
};

// Whether the runtime is present is decided once, here. An explicit compositing option wins;
// otherwise the choice comes from whether a GPU render node exists.
WebViewFactory::WebViewFactory(std::string identifier, std::unique_ptr<PageBridge> bridge,
                               WebEngineOptions options)
    : identifier_(std::move(identifier)),
      bridge_(std::move(bridge)),
      runtime_present_(engine_runtime_present(options.helper_dir)),
      compositing_(options.compositing.value_or(host::compositing_for(gpu_present()))) {}

// Disconnects the download-started handlers that carry this factory as data, so that a context
// still referenced elsewhere cannot call back into a destroyed factory.
WebViewFactory::~WebViewFactory() {
  for (auto& [key, context] : contexts_)
    g_signal_handlers_disconnect_by_data(context->context.get(), this);
}

// Windows with the same data folder and incognito flag share one context, and so share cookies and
// storage. Settings read only here, such as the proxy, come from the window that first made the
// context.
WebViewFactory::Context* WebViewFactory::context_for(const config::WindowSettings& settings) {
  auto folder = host::user_data_folder(settings, identifier_, user_folder(g_get_user_data_dir()));
  std::pair key{folder, settings.incognito};
  if (auto it = contexts_.find(key); it != contexts_.end()) return it->second.get();

  auto context = std::make_unique<Context>();
  // Incognito contexts keep their data in memory only, and they get no cookie file.
  if (settings.incognito) {
    context->data.reset(
        ledger::track(webkit_website_data_manager_new_ephemeral(), "website-data-manager"));
  } else {
    // Data in the data folder; the cache beside the user's other caches unless a folder of the
    // window's own holds everything.
    std::optional<fs::path> cache =
        settings.data_directory
            ? settings.data_directory
            : host::user_data_folder(settings, identifier_, user_folder(g_get_user_cache_dir()));
    // When no folder could be found, null is passed for the base data directory.
    context->data.reset(
        ledger::track(WEBKIT_WEBSITE_DATA_MANAGER(
                          g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
                                       folder ? folder->c_str() : nullptr, "base-cache-directory",
                                       cache ? cache->c_str() : nullptr, nullptr)),
                      "website-data-manager"));
    // Without this the engine keeps cookies in memory only, and users are signed out at every
    // start.
    if (folder) {
      // The folder must exist before the cookie manager opens its SQLite file in it; a failure to
      // create it is ignored here.
      std::error_code ec;
      fs::create_directories(*folder, ec);
      webkit_cookie_manager_set_persistent_storage(
          webkit_website_data_manager_get_cookie_manager(context->data.get()),
          (*folder / "cookies.sqlite").c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    }
  }
  // One custom proxy URI, with no list of hosts that bypass it; the settings are freed once they
  // have been handed to the data manager.
  if (auto proxy = host::proxy_server(settings)) {
    std::unique_ptr<WebKitNetworkProxySettings, ProxySettingsFree> proxy_settings(
        webkit_network_proxy_settings_new(proxy->c_str(), nullptr));
    webkit_website_data_manager_set_network_proxy_settings(
        context->data.get(), WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy_settings.get());
  }

  context->context.reset(ledger::track(
      webkit_web_context_new_with_website_data_manager(context->data.get()), "web-context"));
  // Before the first view: the web processes run in the engine's bubblewrap sandbox.
  webkit_web_context_set_sandbox_enabled(context->context.get(), TRUE);
  g_signal_connect(context->context.get(), "download-started", G_CALLBACK(on_download_started),
                   this);
  // This line runs only when a context is new, so each context has its schemes registered exactly
  // once, before any of its views exists.
  if (bridge_) bridge_->register_schemes(context->context.get());
  // The map owns the Context through a unique_ptr, so the returned pointer stays valid while the
  // factory lives.
  return contexts_.emplace(key, std::move(context)).first->second.get();
}

Result<std::unique_ptr<WebView>> WebViewFactory::create(
    GtkWindow* window, const config::WindowSettings& settings,
    const std::function<void(GtkWidget*)>& put_in_window, std::function<void()> on_page_closed) {
  // Without the engine helpers, a blocking modal error dialog is shown and an error is returned
  // before anything is attached or created.
  if (!runtime_present_) {
    GtkWidget* dialog = ledger::track(
        gtk_message_dialog_new(window, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s",
                               host::linux_runtime_missing_text().c_str()),
        "dialog");
    gtk_window_set_title(GTK_WINDOW(dialog), std::string(host::kRuntimeMissingTitle).c_str());
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return make_error(std::string(host::kRuntimeMissingError));
  }

  const char* automation = std::getenv(std::string(host::kAutomationVariable).c_str());
  auto folder = host::user_data_folder(settings, identifier_, user_folder(g_get_user_data_dir()));
  // linked records whether the store attach took effect, so that a failure further down can undo
  // it.
  bool linked =
      store_.attach(folder, settings.label,
                    automation ? std::optional<std::string_view>(automation) : std::nullopt);
  Context* context = context_for(settings);

  std::unique_ptr<WebView> web_view(new WebView());
  web_view->factory_ = this;
  web_view->window_ = window;
  web_view->label_ = settings.label;
  // A view and its window carry the same label.
  web_view->window_label_ = settings.label;
  web_view->zoom_enabled_ = settings.zoom_hotkeys_enabled;
  web_view->on_page_closed_ = std::move(on_page_closed);

  GObjectPtr<WebKitWebsitePolicies> policies(ledger::track(
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr),
      "website-policies"));
  GObjectPtr<WebKitSettings> engine(ledger::track(webkit_settings_new(), "web-settings"));
  const host::EngineSettings rules = host::engine_settings(settings);
  webkit_settings_set_enable_developer_extras(engine.get(), rules.dev_tools);
  webkit_settings_set_enable_javascript(engine.get(), rules.script);
  webkit_settings_set_enable_back_forward_navigation_gestures(engine.get(), rules.swipe_navigation);
  webkit_settings_set_media_playback_requires_user_gesture(engine.get(), FALSE);
  webkit_settings_set_hardware_acceleration_policy(
      engine.get(), acceleration_policy(compositing_));
  if (settings.user_agent)
    webkit_settings_set_user_agent(engine.get(), settings.user_agent->c_str());

  GtkWidget* widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                              context->context.get(), "website-policies",
                                              policies.get(), "settings", engine.get(), nullptr));
  if (!widget) {
    if (linked) store_.detach(settings.label);
    return make_error("unable to create the web view");
  }
  // g_object_ref_sink turns the floating reference into the one that view_ owns; the destructor
  // later destroys the widget through it.
  web_view->view_.reset(ledger::track(WEBKIT_WEB_VIEW(g_object_ref_sink(widget)), "web-view"));
  WebKitWebView* view = web_view->view_.get();

  if (auto background = host::controller_options(settings).default_background) {
    // Channels go from 0–255 to 0–1: for example (255, 255, 255, 128) becomes (1.0, 1.0, 1.0,
    // about 0.502).
    GdkRGBA rgba{background->r / 255.0, background->g / 255.0, background->b / 255.0,
                 background->a / 255.0};
    webkit_web_view_set_background_color(view, &rgba);
  }

  // The raw WebView pointer is the data of every handler; the destructor disconnects them by that
  // pointer before it destroys the widget.
  WebView* self = web_view.get();
  g_signal_connect(view, "create", G_CALLBACK(WebView::on_create), self);
  g_signal_connect(view, "close", G_CALLBACK(WebView::on_close), self);
  g_signal_connect(view, "permission-request", G_CALLBACK(WebView::on_permission_request), self);
  g_signal_connect(view, "key-press-event", G_CALLBACK(WebView::on_key_press), self);
  g_signal_connect(view, "scroll-event", G_CALLBACK(WebView::on_scroll), self);
  g_signal_connect(view, "event", G_CALLBACK(WebView::on_event), self);
  // When drag and drop is off, no handlers are connected, and the engine alone handles drags.
  if (settings.drag_drop_enabled) {
    g_signal_connect(view, "drag-motion", G_CALLBACK(WebView::on_drag_motion), self);
    g_signal_connect(view, "drag-drop", G_CALLBACK(WebView::on_drag_drop), self);
    g_signal_connect(view, "drag-leave", G_CALLBACK(WebView::on_drag_leave), self);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(WebView::on_drag_data_received), self);
  }

  if (bridge_) {
    bridge_->attach(view, WebViewIdentity{settings.label, settings.label}, settings);
    // attached_ gates detach_bridge, so the store and the bridge are left only when this line ran.
    self->attached_ = true;
  }

  // The widget goes into the window before the first load and before it is shown; first_navigation
  // may give nothing, and then no page loads.
  put_in_window(widget);
  if (auto address = host::first_navigation(settings.url))
    webkit_web_view_load_uri(view, address->c_str());
  if (settings.visible)
    gtk_widget_show(widget);
  else
    gtk_widget_hide(widget);
  if (settings.focus) gtk_widget_grab_focus(widget);
  return web_view;
}

// Every download of a context gets these handlers; both finished and failed lead to the same
// cleanup.
void WebViewFactory::on_download_started(WebKitWebContext*, WebKitDownload* download,
                                         gpointer self) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), self);
  g_signal_connect(download, "finished", G_CALLBACK(on_download_done), self);
  g_signal_connect(download, "failed", G_CALLBACK(on_download_done), self);
}

// The engine's own choice would delete an existing file of the same name: a free name is chosen
// here instead, never one that exists or that another download in progress is writing.
gboolean WebViewFactory::on_decide_destination(WebKitDownload* download, const char* suggested,
                                               gpointer self_ptr) {
  auto* self = static_cast<WebViewFactory*>(self_ptr);
  const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  // The XDG download folder is used, or the home folder when that folder is unset or empty; an
  // error in creating it is ignored.
  fs::path folder = special && *special ? fs::path(special) : fs::path(g_get_home_dir());
  std::error_code ec;
  fs::create_directories(folder, ec);
  fs::path path =
      host::free_download_path(folder, suggested ? suggested : "", [&](const fs::path& p) {
        std::error_code exists_error;
        // symlink_status does not follow links, so even a dangling symlink counts as taken, as
        // does any path that another running download has claimed.
        return fs::symlink_status(p, exists_error).type() != fs::file_type::not_found ||
               self->downloads_in_progress_.contains(p.string());
      });
  self->downloads_in_progress_.insert(path.string());
  // The chosen path is stored on the download itself, so on_download_done can release the very
  // same entry later.
  g_object_set_data_full(G_OBJECT(download), "velmar-destination", g_strdup(path.c_str()), g_free);
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  // Overwriting is refused as well, in case the file appears after the name was chosen. If the
  // path cannot become a URI, no destination is set.
  webkit_download_set_allow_overwrite(download, FALSE);
  if (uri) webkit_download_set_destination(download, uri.get());
  // TRUE tells the engine the destination has been handled, so its own choice is not used.
  return TRUE;
}

void WebViewFactory::on_download_done(WebKitDownload* download, gpointer self_ptr) {
  auto* self = static_cast<WebViewFactory*>(self_ptr);
  // A download that never reached decide-destination has no stored path and leaves the set
  // unchanged.
  if (auto* path =
          static_cast<const char*>(g_object_get_data(G_OBJECT(download), "velmar-destination")))
    self->downloads_in_progress_.erase(path);
}

WebView::~WebView() {
  // Pending idle sources go first, so they cannot run on a freed WebView; then the handlers are
  // disconnected before the widget is destroyed, so its teardown signals do not reach this object.
  if (closed_idle_) g_source_remove(closed_idle_);
  if (drag_leave_idle_) g_source_remove(drag_leave_idle_);
  detach_bridge();
  if (view_) {
    g_signal_handlers_disconnect_by_data(view_.get(), this);
    gtk_widget_destroy(GTK_WIDGET(view_.get()));
  }
}

void WebView::detach_bridge() {
  if (!attached_) return;
  // Cleared before the detach, so on_close followed by the destructor detaches only once.
  attached_ = false;
  factory_->store_.detach(label_);
  if (factory_->bridge_) factory_->bridge_->detach(label_);
}

// target="_blank" and window.open: nothing opens, and the page sees no error.
GtkWidget* WebView::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  // Returning null means the engine makes no new view.
  return nullptr;
}

// The page closed its window: the view goes, the window stays until the user closes it.
void WebView::on_close(WebKitWebView*, gpointer self_ptr) {
  auto* self = static_cast<WebView*>(self_ptr);
  self->detach_bridge();
  // Deferred to an idle callback because on_page_closed_ may delete this WebView, which must not
  // happen during the view's own "close" emission; a second close adds no second callback.
  if (!self->closed_idle_) self->closed_idle_ = g_idle_add(on_page_closed_idle, self);
}

gboolean WebView::on_page_closed_idle(gpointer self_ptr) {
  auto* self = static_cast<WebView*>(self_ptr);
  // Cleared before the callback, because the callback may delete self, and the destructor would
  // otherwise remove a source that is already finishing.
  self->closed_idle_ = 0;
  if (self->on_page_closed_) self->on_page_closed_();  // may delete self
  return G_SOURCE_REMOVE;
}

gboolean WebView::on_key_press(GtkWidget*, GdkEventKey* event, gpointer self_ptr) {
  auto* self = static_cast<WebView*>(self_ptr);
  // The mask drops Num Lock and the like, and lowercasing handles Caps Lock; so Ctrl+R reloads,
  // but Ctrl+Shift+R does not match the exact Ctrl test. Reload works even when zoom keys are off.
  auto mods = event->state & gtk_accelerator_get_default_mod_mask();
  guint key = gdk_keyval_to_lower(event->keyval);
  if ((key == GDK_KEY_F5 && mods == 0) || (key == GDK_KEY_r && mods == GDK_CONTROL_MASK)) {
    webkit_web_view_reload(self->view());
    return TRUE;
  }
  // Zoom needs Ctrl, and extra modifiers are allowed, so Ctrl+Shift+= (plus) also zooms in.
  if (self->zoom_enabled_ && (mods & GDK_CONTROL_MASK)) {
    switch (key) {
      case GDK_KEY_plus:
      case GDK_KEY_equal:
      case GDK_KEY_KP_Add:
        self->zoom_by(1.1);
        return TRUE;
      case GDK_KEY_minus:
      case GDK_KEY_KP_Subtract:
        // The 1/1.1 step undoes the 1.1 step, so zooming in and then out returns to the same level
        // unless the clamp intervened.
        self->zoom_by(1 / 1.1);
        return TRUE;
      case GDK_KEY_0:
      case GDK_KEY_KP_0:
        webkit_web_view_set_zoom_level(self->view(), 1.0);
        return TRUE;
      default:
        break;
    }
  }
  return FALSE;  // the page gets the key
}

gboolean WebView::on_scroll(GtkWidget*, GdkEventScroll* event, gpointer self_ptr) {
  auto* self = static_cast<WebView*>(self_ptr);
  // A discrete up gives dy = -1 and zooms in; smooth scrolling uses the vertical delta. Left or
  // right gives dy = 0: nothing zooms, but the event is still consumed while Ctrl is held.
  if (!self->zoom_enabled_ || !(event->state & GDK_CONTROL_MASK)) return FALSE;
  double dy = 0;
  if (event->direction == GDK_SCROLL_UP)
    dy = -1;
  else if (event->direction == GDK_SCROLL_DOWN)
    dy = 1;
  else if (event->direction == GDK_SCROLL_SMOOTH)
    gdk_event_get_scroll_deltas(reinterpret_cast<GdkEvent*>(event), nullptr, &dy);
  if (dy < 0)
    self->zoom_by(1.1);
  else if (dy > 0)
    self->zoom_by(1 / 1.1);
  return TRUE;
}

// Pinch: a touchpad pinch, or a second finger on a touch screen, never reaches the engine's
// zoom gesture unless zooming is allowed.
gboolean WebView::on_event(GtkWidget*, GdkEvent* event, gpointer self_ptr) {
  auto* self = static_cast<WebView*>(self_ptr);
  // With zoom allowed, every event passes to the engine. Otherwise touches_ counts the touch
  // sequences in contact, and any event seen while two or more are down is swallowed.
  if (self->zoom_enabled_) return FALSE;
  switch (event->type) {
    case GDK_TOUCHPAD_PINCH:
      return TRUE;
    case GDK_TOUCH_BEGIN:
      self->touches_.insert(event->touch.sequence);
      return self->touches_.size() > 1;
    case GDK_TOUCH_UPDATE:
      return self->touches_.size() > 1;
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL: {
      // Counted before the erase, so lifting the first of two fingers is still swallowed.
      bool multi = self->touches_.size() > 1;
      self->touches_.erase(event->touch.sequence);
      return multi;
    }
    default:
      return FALSE;
  }
}

void WebView::zoom_by(double factor) {
  double level = webkit_web_view_get_zoom_level(view()) * factor;
  // For example, level 4.8 × 1.1 = 5.28 is clamped to 5.0.
  webkit_web_view_set_zoom_level(view(), std::clamp(level, 0.25, 5.0));
}

// Geolocation, notifications, camera and microphone: the user decides, in a modal prompt.
gboolean WebView::on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                                        gpointer self_ptr) {
  auto* self = static_cast<WebView*>(self_ptr);
  auto kind = permission_kind(request);
  // A supported request gets a non-blocking modal prompt, and returning TRUE claims the request
  // for it.
  if (!kind) return FALSE;  // the engine's own answer
  std::string question = host::permission_question(page_site(view), *kind);
  GtkWidget* dialog = ledger::track(
      gtk_message_dialog_new(
          self->window_,
          static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
          GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", question.c_str()),
      "dialog");
  gtk_window_set_title(GTK_WINDOW(dialog), "Permission request");
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Deny", GTK_RESPONSE_REJECT, "_Allow",
                         GTK_RESPONSE_ACCEPT, nullptr);
  // Deny is the default response, so pressing Enter denies.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
  // The dialog holds the request; closed without an answer, the request is denied when freed.
  g_object_set_data_full(G_OBJECT(dialog), "request",
                         g_object_ref(ledger::track(request, "permission-request")),
                         g_object_unref);
  g_signal_connect(dialog, "response", G_CALLBACK(on_permission_response), nullptr);
  gtk_widget_show(dialog);
  return TRUE;
}

// File drags from outside go to the page's drag events, not to the engine (which would hand the
// page an HTML drop of the files). Drags that start in this program stay the engine's.
bool WebView::drag_is_ours(GdkDragContext* context) const {
  // A drag with a source widget started in this process, and stays with the engine; outside drags
  // are taken only when they offer a URI list.
  if (gtk_drag_get_source_widget(context)) return false;
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next) {
    GCharPtr name(gdk_atom_name(GDK_POINTER_TO_ATOM(t->data)));
    if (name && std::string_view(name.get()) == "text/uri-list") return true;
  }
  return false;
}

void WebView::report_drag(const char* kind, int x, int y) {
  if (!factory_->bridge_) return;
  // Only "enter" and "drop" carry paths; "over" and "leave" get the empty static list, which stays
  // valid when passed by reference.
  static const std::vector<std::string> kNoPaths;
  bool with_paths = std::string_view(kind) == "enter" || std::string_view(kind) == "drop";
  factory_->bridge_->drag_event(window_label_, kind, with_paths ? drag_.paths : kNoPaths, x, y);
}

void WebView::cancel_pending_leave() {
  if (!drag_leave_idle_) return;
  g_source_remove(drag_leave_idle_);
  drag_leave_idle_ = 0;
}

gboolean WebView::on_drag_motion(GtkWidget* widget, GdkDragContext* context, int x, int y,
                                 guint time, gpointer self_ptr) {
  auto* self = static_cast<WebView*>(self_ptr);
  if (!self->drag_is_ours(context)) return FALSE;  // the engine's
  self->cancel_pending_leave();
  int scale = gtk_widget_get_scale_factor(widget);
  // A new drag context starts a fresh state. Coordinates become device pixels: at scale 2, (100,
  // 50) becomes (200, 100).
  if (self->drag_.context != context) {
    self->drag_ = Drag{};
    self->drag_.context = context;
  }
  self->drag_.x = x * scale;
  self->drag_.y = y * scale;
  // The first motion only asks for the URI list; "enter" follows once the data arrives, and only
  // after that do later motions report "over".
  if (!self->drag_.requested) {
    self->drag_.requested = true;
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
  } else if (self->drag_.entered) {
    self->report_drag("over", self->drag_.x, self->drag_.y);
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

gboolean WebView::on_drag_drop(GtkWidget* widget, GdkDragContext* context, int x, int y, guint time,
                               gpointer self_ptr) {
  auto* self = static_cast<WebView*>(self_ptr);
  if (!self->drag_is_ours(context)) return FALSE;
  self->cancel_pending_leave();
  int scale = gtk_widget_get_scale_factor(widget);
  // A drop with no motion seen for its context is marked as entered, so no "enter" is ever
  // reported for it, only the drop.
  if (self->drag_.context != context) {
    self->drag_ = Drag{};
    self->drag_.context = context;
    self->drag_.entered = true;
  }
  self->drag_.dropping = true;
  self->drag_.x = x * scale;
  self->drag_.y = y * scale;
  // The data is fetched again for the drop, and on_drag_data_received reports it.
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
  return TRUE;
}

void WebView::on_drag_data_received(GtkWidget* widget, GdkDragContext* context, int, int,
                                    GtkSelectionData* data, guint, guint time, gpointer self_ptr) {
  auto* self = static_cast<WebView*>(self_ptr);
  // Stopping the emission keeps the engine from also receiving the data of a drag that is handled
  // here.
  if (self->drag_.context != context) return;  // the engine's
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  Drag& drag = self->drag_;
  drag.paths = dropped_paths(data);
  if (drag.dropping) {
    self->report_drag("drop", drag.x, drag.y);
    // Success, without deleting the source; the state is then reset, so a leave idle that runs
    // later finds neither dropping nor entered and reports nothing.
    gtk_drag_finish(context, TRUE, FALSE, time);
    self->drag_ = Drag{};
  } else if (!drag.entered) {
    drag.entered = true;
    self->report_drag("enter", drag.x, drag.y);
  }
}

// GTK sends drag-leave before drag-drop too: the leave is reported only when no drop follows.
void WebView::on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer self_ptr) {
  auto* self = static_cast<WebView*>(self_ptr);
  if (self->drag_.context != context) return;
  g_signal_stop_emission_by_name(widget, "drag-leave");
  // Only one leave idle is pending at a time; a motion or drop that comes first cancels it.
  if (!self->drag_leave_idle_) self->drag_leave_idle_ = g_idle_add(on_drag_leave_idle, self);
}

gboolean WebView::on_drag_leave_idle(gpointer self_ptr) {
  auto* self = static_cast<WebView*>(self_ptr);
  self->drag_leave_idle_ = 0;
  // A drop in progress keeps its state; otherwise a leave is reported at (0, 0) only for a drag
  // that had entered, and the state is reset either way.
  if (self->drag_.dropping) return G_SOURCE_REMOVE;
  if (self->drag_.entered) self->report_drag("leave", 0, 0);
  self->drag_ = Drag{};
  return G_SOURCE_REMOVE;
}

}  // namespace velmar::gtk
