#include "platform/gtk/page_bridge.hpp"

#include <libsoup/soup.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

#include "access/admission.hpp"
#include "host/bridge/host_scripts.hpp"
#include "host/bridge/ipc_scheme.hpp"
#include "host/bridge/page_scripts.hpp"
#include "host/bridge/posted_message.hpp"
#include "host/bridge/text.hpp"
#include "host/events/event_hub.hpp"
#include "host/events/shell_events.hpp"
#include "host/local_content.hpp"
#include "lib/shell.hpp"
#include "platform/gtk/engine_scripts.hpp"
#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/object_ledger.hpp"

namespace velmar::gtk {

namespace {

constexpr const char* kIpcScheme = "ipc";
constexpr const char* kRelayWorld = "halvo-bridge";
constexpr const char* kMessageHandler = "halvoIpc";

// Runs `fn` on the event-loop thread, at its next turn (in the order of the calls).
void on_ui_thread(std::function<void()> fn) {
  auto* heap = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        try {
          (*static_cast<std::function<void()>*>(data))();
        } catch (...) {
          // Nothing may cross back into GLib; a failed delivery only loses that delivery.
        }
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool is_ui_thread() {
  return g_main_context_is_owner(g_main_context_default());
}

// Releases a reference on the event-loop thread, wherever the last owner goes.
struct UiThreadUnref {
  void operator()(gpointer object) const {
    if (!object) return;
    if (is_ui_thread()) {
      g_object_unref(object);
      return;
    }
    g_idle_add(
        [](gpointer o) -> gboolean {
          g_object_unref(o);
          return G_SOURCE_REMOVE;
        },
        object);
  }
};
using SchemeRequestRef = std::unique_ptr<WebKitURISchemeRequest, UiThreadUnref>;

SchemeRequestRef hold(WebKitURISchemeRequest* request) {
  ledger::track(request, "scheme-request");
  return SchemeRequestRef(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)));
}

void finish(WebKitURISchemeRequest* request, host::HttpResponse response) {
  // The body goes to the engine without a copy: the bytes own the vector.
  const size_t size = response.body.size();
  auto* body_owner = new host::Bytes(std::move(response.body));
  g_autoptr(GBytes) bytes = ledger::new_bytes_with_free_func(
      body_owner->data(), size, [](gpointer data) { delete static_cast<host::Bytes*>(data); },
      body_owner, "response-bytes");
  GObjectPtr<GInputStream> body(
      ledger::track(g_memory_input_stream_new_from_bytes(bytes), "response-stream"));
  GObjectPtr<WebKitURISchemeResponse> out(ledger::track(
      webkit_uri_scheme_response_new(body.get(), static_cast<gint64>(size)), "scheme-response"));
  webkit_uri_scheme_response_set_status(out.get(), static_cast<guint>(response.status),
                                        response.reason.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  // The engine exposes Content-Type to the page only when it is among the headers too.
  if (auto type = host::find_header(response.headers, "Content-Type"))
    webkit_uri_scheme_response_set_content_type(out.get(), std::string(*type).c_str());
  webkit_uri_scheme_response_set_http_headers(out.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, out.get());
}

// Finishes the request exactly once, on the event-loop thread, from whichever thread answers:
// at once when that is the event-loop thread, else at the loop's next turn.
host::Responder responder_for(SchemeRequestRef request) {
  struct Pending {
    SchemeRequestRef request;
    std::atomic<bool> answered{false};
  };
  auto pending = std::make_shared<Pending>();
  pending->request = std::move(request);
  return [pending](host::HttpResponse response) {
    if (pending->answered.exchange(true)) return;
    if (is_ui_thread()) {
      finish(pending->request.get(), std::move(response));
      return;
    }
    on_ui_thread([pending, response = std::move(response)]() mutable {
      finish(pending->request.get(), std::move(response));
    });
  };
}

// The custom-scheme form of the local origin ("halvo://localhost/...") in the address form that
// admission and the window origins know ("http://halvo.localhost/..."). Other text unchanged.
std::string to_local_address_form(std::string_view url, bool use_https_scheme) {
  const std::string prefix = std::string(host::kLocalScheme) + "://";
  if (!url.starts_with(prefix)) return std::string(url);
  return std::string(host::scheme_word(use_https_scheme)) + "://" +
         std::string(host::kLocalScheme) + "." + std::string(url.substr(prefix.size()));
}

// The address a web view is created with, as the local content handler's window origin sees
// it: pages of the application's own content live under the local origin.
Url creation_url(const config::WebContentUrl& url, bool use_https_scheme) {
  if (const auto* external = std::get_if<config::ExternalUrl>(&url)) return external->url;
  if (const auto* custom = std::get_if<config::CustomProtocolUrl>(&url)) return custom->url;
  const auto& path = std::get<config::AppPath>(url).path;
  const std::string origin = host::local_origin_address(use_https_scheme);
  if (auto parsed = Url::parse(origin + "/" + path.generic_string())) return *parsed;
  return *Url::parse(origin);
}

host::events::Theme event_theme(config::Theme theme) {
  return theme == config::Theme::Dark ? host::events::Theme::Dark : host::events::Theme::Light;
}

uint32_t clamp_size(int v) {
  return v < 0 ? 0u : static_cast<uint32_t>(v);
}

std::optional<host::events::ShellEvent> shell_event_for(std::string_view label,
                                                        const WindowEvent& event) {
  namespace we = window_event;
  namespace ev = host::events;
  return std::visit(
      [&](const auto& e) -> std::optional<ev::ShellEvent> {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, we::Resized>)
          return ev::resize_event(label, clamp_size(e.width), clamp_size(e.height));
        else if constexpr (std::is_same_v<T, we::Moved>)
          return ev::move_event(label, e.x, e.y);
        else if constexpr (std::is_same_v<T, we::CloseRequested>)
          return ev::close_requested_event(label);
        else if constexpr (std::is_same_v<T, we::Destroyed>)
          return ev::destroyed_event(label);
        else if constexpr (std::is_same_v<T, we::Focus>)
          return ev::focus_event(label, e.focused);
        else if constexpr (std::is_same_v<T, we::ScaleFactorChanged>)
          return ev::scale_change_event(label, e.scale_factor, clamp_size(e.width),
                                        clamp_size(e.height));
        else if constexpr (std::is_same_v<T, we::ThemeChanged>)
          return ev::theme_changed_event(label, event_theme(e.theme));
        else
          return std::nullopt;
      },
      event);
}

class GtkPageBridge;

// What the bridge knows of one attached web view. Read on any thread under the table's lock;
// the view itself is touched on the event-loop thread only, through the weak reference.
struct ViewRecord {
  uint64_t serial = 0;
  WebViewIdentity id;
  bool use_https_scheme = false;
  host::LocalContentHandler local;
  GWeakRef view;

  ViewRecord() { g_weak_ref_init(&view, nullptr); }
  ~ViewRecord() { g_weak_ref_clear(&view); }
  ViewRecord(const ViewRecord&) = delete;
  ViewRecord& operator=(const ViewRecord&) = delete;
};

// The shared state of the bridge: outlives the bridge object for as long as queued work or a
// signal connection refers to it.
struct BridgeState : host::events::EventHost {
  Shell& shell;
  std::mutex table_mutex;  // guards the permission table during admission
  access::Admission admission;

  mutable std::mutex views_mutex;
  std::map<uint64_t, std::shared_ptr<ViewRecord>> views;  // by serial
  uint64_t next_serial = 1;

  explicit BridgeState(Shell& s)
      : shell(s),
        admission(s.invoke_key(), s.context().permissions, table_mutex, s.groups(),
                  access::decline_all_commands, access::origin_rules_for(s.context().settings)) {}

  std::shared_ptr<ViewRecord> by_label(std::string_view label) const {
    std::lock_guard lock(views_mutex);
    for (const auto& [serial, record] : views)
      if (record->id.webview_label == label) return record;
    return nullptr;
  }
  std::shared_ptr<ViewRecord> by_serial(uint64_t serial) const {
    std::lock_guard lock(views_mutex);
    auto it = views.find(serial);
    return it == views.end() ? nullptr : it->second;
  }
  // Event-loop thread only (compares the live view).
  std::shared_ptr<ViewRecord> by_view(WebKitWebView* view) const {
    std::lock_guard lock(views_mutex);
    for (const auto& [serial, record] : views) {
      GObjectPtr<GObject> live(static_cast<GObject*>(g_weak_ref_get(&record->view)));
      if (live && live.get() == G_OBJECT(view)) return record;
    }
    return nullptr;
  }

  // A script for the view of `serial`; nothing once the view is gone. Scripts reach the engine
  // in the order of the calls: on the event-loop thread at once while no script handed over
  // from another thread is still waiting, else at the loop's next turn, behind those.
  host::ScriptSink script_sink(uint64_t serial) {
    std::weak_ptr<BridgeState> weak = self;
    return [weak, serial](std::string script) {
      auto state = weak.lock();
      if (!state) return;
      if (is_ui_thread() && state->queued_scripts.load() == 0) {
        state->evaluate_now(serial, script);
        return;
      }
      state->queued_scripts.fetch_add(1);
      on_ui_thread([weak, serial, script = std::move(script)] {
        auto state = weak.lock();
        if (!state) return;
        state->queued_scripts.fetch_sub(1);
        state->evaluate_now(serial, script);
      });
    };
  }

  // Event-loop thread only.
  void evaluate_now(uint64_t serial, const std::string& script) {
    auto record = by_serial(serial);
    if (!record) return;
    GObjectPtr<GObject> view(static_cast<GObject*>(g_weak_ref_get(&record->view)));
    if (!view) return;
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view.get()), script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
  // Scripts handed to the event loop and not evaluated yet.
  std::atomic<int> queued_scripts{0};

  host::Admission admit_for(const ViewRecord& record) {
    std::weak_ptr<BridgeState> weak = self;
    return [weak, webview = record.id.webview_label, window = record.id.window_label](
               host::BridgeRequest request, host::Replier reply) {
      if (auto state = weak.lock())
        state->admission.admit(std::move(request), webview, window, std::move(reply));
    };
  }

  // EventHost
  std::vector<host::events::WebviewInfo> webviews() const override {
    std::lock_guard lock(views_mutex);
    std::vector<host::events::WebviewInfo> out;
    for (const auto& [serial, record] : views)
      out.push_back({record->id.webview_label, record->id.window_label});
    return out;
  }
  bool evaluate_script(std::string_view webview_label, std::string script) override {
    auto record = by_label(webview_label);
    if (!record) return false;
    script_sink(record->serial)(std::move(script));
    return true;
  }

  std::weak_ptr<BridgeState> self;
};

// Reads the whole body of a scheme request, then serves it on the event-loop thread.
struct IpcCall {
  std::weak_ptr<BridgeState> state;
  SchemeRequestRef request;
  host::HttpRequest http;
  GObjectPtr<GOutputStream> sink;
};

class GtkPageBridge final : public PageBridge {
 public:
  explicit GtkPageBridge(Shell& shell) : state_(std::make_shared<BridgeState>(shell)) {
    state_->self = state_;
    shell.bind_event_host(state_);
    auto hub = shell.events();
    shell.add_window_event_listener([hub](std::string_view label, const WindowEvent& event) {
      if (auto shell_event = shell_event_for(label, event)) hub->emit(*shell_event);
    });
    shell.add_close_veto(
        [hub](std::string_view label) { return hub->window_listens_for_close(label); });
  }

  ~GtkPageBridge() override {
    std::vector<std::string> labels;
    {
      std::lock_guard lock(state_->views_mutex);
      for (const auto& [serial, record] : state_->views) labels.push_back(record->id.webview_label);
    }
    for (const auto& label : labels) detach(label);
    state_->shell.bind_event_host(nullptr);
  }

  void register_schemes(WebKitWebContext* context) override {
    auto* ipc_state = new std::weak_ptr<BridgeState>(state_);
    webkit_web_context_register_uri_scheme(context, kIpcScheme, &GtkPageBridge::on_ipc_request,
                                           ipc_state, &GtkPageBridge::free_state);
    auto* local_state = new std::weak_ptr<BridgeState>(state_);
    const std::string local(host::kLocalScheme);
    webkit_web_context_register_uri_scheme(context, local.c_str(), &GtkPageBridge::on_local_request,
                                           local_state, &GtkPageBridge::free_state);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    for (const char* scheme : {kIpcScheme, local.c_str()}) {
      // Secure: pages served over https may call the schemes. CORS-enabled: cross-origin
      // fetches reach the handlers, which answer with the CORS headers themselves.
      webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
      webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    }
  }

  void attach(WebKitWebView* view, const WebViewIdentity& id,
              const config::WindowSettings& settings) override {
    Shell& shell = state_->shell;
    const auto& app = shell.context().settings;

    auto record = std::make_shared<ViewRecord>();
    record->id = id;
    record->use_https_scheme = settings.use_https_scheme;
    g_weak_ref_set(&record->view, view);
    if (shell.context().content) {
      Url creation = creation_url(settings.url, settings.use_https_scheme);
      record->local = host::make_local_content_handler(app, *shell.context().content, creation,
                                                       settings.use_https_scheme);
    }
    {
      std::lock_guard lock(state_->views_mutex);
      record->serial = state_->next_serial++;
      state_->views[record->serial] = record;
    }

    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    ledger::track(manager, "user-content-manager");
    // The relay first, in the host's own world: it must be listening before any page posts.
    // (A user script is a boxed type with its own reference count, not a GObject.)
    g_autoptr(WebKitUserScript) relay = webkit_user_script_new_for_world(
        std::string(scripts::ipc_relay).c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kRelayWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, relay);

    std::vector<std::string> sources{std::string(scripts::engine_shim)};
    host::BridgeScriptOptions options;
    options.invoke_key = shell.invoke_key();
    options.window_label = id.window_label;
    options.webview_label = id.webview_label;
    options.freeze_object_prototype = app.freeze_object_prototype;
    options.scheme_word = std::string(host::scheme_word(settings.use_https_scheme));
    options.custom_scheme_urls = true;
    options.group_scripts = {std::string(host::event_group_script()),
                             std::string(host::window_group_script())};
    if (auto page = host::bridge_scripts(options))
      for (auto& script : *page) sources.push_back(std::move(script.source));
    for (const auto& source : sources) {
      g_autoptr(WebKitUserScript) script =
          webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(manager, script);
    }

    webkit_user_content_manager_register_script_message_handler_in_world(manager, kMessageHandler,
                                                                         kRelayWorld);
    auto* link = new Link{state_, record->serial};
    const std::string signal = std::string("script-message-received::") + kMessageHandler;
    record_handler(
        record->serial,
        g_signal_connect_data(manager, signal.c_str(), G_CALLBACK(&GtkPageBridge::on_message), link,
                              &GtkPageBridge::free_link, GConnectFlags(0)),
        manager);

    shell.events()->emit(host::events::window_created_event(id.window_label));
    shell.events()->emit(host::events::webview_created_event(id.webview_label));
  }

  void detach(std::string_view webview_label) override {
    auto record = state_->by_label(webview_label);
    if (!record) return;
    {
      std::lock_guard lock(state_->views_mutex);
      state_->views.erase(record->serial);
    }
    if (auto it = handlers_.find(record->serial); it != handlers_.end()) {
      GObjectPtr<GObject> manager(static_cast<GObject*>(g_weak_ref_get(&it->second->manager)));
      if (manager) {
        g_signal_handler_disconnect(manager.get(), it->second->handler);
        webkit_user_content_manager_unregister_script_message_handler_in_world(
            WEBKIT_USER_CONTENT_MANAGER(manager.get()), kMessageHandler, kRelayWorld);
      }
      handlers_.erase(it);
    }
    state_->shell.webview_closed(webview_label);
  }

  void drag_event(std::string_view window_label, std::string_view kind,
                  const std::vector<std::string>& paths, int x, int y) override {
    namespace ev = host::events;
    const ev::PhysicalPosition position{x, y};
    std::optional<std::vector<std::string>> carried;
    if (!paths.empty()) carried = paths;
    std::optional<ev::ShellEvent> event;
    if (kind == "enter")
      event = ev::drag_enter_event(window_label, carried, position);
    else if (kind == "over")
      event = ev::drag_over_event(window_label, carried, position);
    else if (kind == "drop")
      event = ev::drag_drop_event(window_label, paths, position);
    else if (kind == "leave")
      event = ev::drag_leave_event(window_label);
    if (event) state_->shell.events()->emit(*event);
  }

 private:
  struct Link {
    std::weak_ptr<BridgeState> state;
    uint64_t serial;
  };
  struct Handler {
    gulong handler = 0;
    GWeakRef manager;
    Handler() { g_weak_ref_init(&manager, nullptr); }
    ~Handler() { g_weak_ref_clear(&manager); }
  };

  void record_handler(uint64_t serial, gulong id, WebKitUserContentManager* manager) {
    auto handler = std::make_unique<Handler>();
    handler->handler = id;
    g_weak_ref_set(&handler->manager, manager);
    handlers_[serial] = std::move(handler);
  }

  static void free_state(gpointer data) { delete static_cast<std::weak_ptr<BridgeState>*>(data); }
  static void free_link(gpointer data, GClosure*) { delete static_cast<Link*>(data); }

  // A string posted by a frame of the view, with the frame's origin as the relay saw it.
  static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* link = static_cast<Link*>(data);
    auto state = link->state.lock();
    if (!state) return;
    auto record = state->by_serial(link->serial);
    if (!record) return;
    // "<origin>\n<message>" from the relay: one string is the cheapest value to carry across.
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return;
    const std::string posted = take_string(jsc_value_to_string(value));
    const size_t newline = posted.find('\n');
    if (newline == std::string::npos) return;
    const std::string origin_text = posted.substr(0, newline);
    const std::string_view text = std::string_view(posted).substr(newline + 1);

    host::ScriptSink evaluate = state->script_sink(record->serial);
    // The posting frame's own origin is the request's address, so that a frame speaks only with
    // its own identity. An opaque origin ("null": sandboxed and data: frames) has no address:
    // such a message is dropped and the page told why.
    auto url =
        host::bridge::parse_origin(to_local_address_form(origin_text, record->use_https_scheme));
    if (!url) {
      evaluate(host::bridge::console_error_script(
          "Halvo: a message posted from a frame with an opaque origin was ignored"));
      return;
    }
    host::handle_posted_message(text, *url, state->admit_for(*record), evaluate,
                                state->shell.channel_data());
  }

  static std::string take_string(char* text) {
    g_autofree char* owned = text;
    return owned ? owned : "";
  }

  static void on_ipc_request(WebKitURISchemeRequest* request, gpointer data) {
    auto state = static_cast<std::weak_ptr<BridgeState>*>(data)->lock();
    if (!state) return;
    auto* call = new IpcCall{state, hold(request), {}, {}};
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    if (!method || !uri) {
      finish(request, host::make_response(400));
      delete call;
      return;
    }
    call->http.method = method;
    call->http.url = uri;
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
      soup_message_headers_foreach(
          headers,
          [](const char* name, const char* value, gpointer list) {
            static_cast<host::HeaderList*>(list)->emplace_back(name, value);
          },
          &call->http.headers);
    }
    GObjectPtr<GInputStream> body(
        ledger::track(webkit_uri_scheme_request_get_http_body(request), "request-body"));
    if (!body) {
      serve_ipc_call(std::unique_ptr<IpcCall>(call), true);
      return;
    }
    // The body is read without blocking the event loop, then served.
    call->sink.reset(ledger::track(g_memory_output_stream_new_resizable(), "request-body-sink"));
    g_output_stream_splice_async(
        call->sink.get(), body.get(),
        GOutputStreamSpliceFlags(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                 G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
        G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<IpcCall> call(static_cast<IpcCall*>(data));
          GError* error = nullptr;
          gssize read = g_output_stream_splice_finish(G_OUTPUT_STREAM(source), result, &error);
          ErrorPtr owned(error);
          bool readable = read >= 0;
          if (readable) {
            auto* memory = G_MEMORY_OUTPUT_STREAM(call->sink.get());
            const auto* bytes =
                static_cast<const uint8_t*>(g_memory_output_stream_get_data(memory));
            call->http.body.assign(bytes, bytes + g_memory_output_stream_get_data_size(memory));
          }
          serve_ipc_call(std::move(call), readable);
        },
        call);
  }

  static void serve_ipc_call(std::unique_ptr<IpcCall> call, bool readable) {
    auto state = call->state.lock();
    if (!state) return;
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(call->request.get());
    auto record = view ? state->by_view(view) : nullptr;
    host::Responder respond = responder_for(std::move(call->request));
    if (!readable) {
      respond(host::make_response(400));
      return;
    }
    // The Origin header is the requesting document's; the local origin's custom-scheme form is
    // given in the address form admission knows.
    if (record) {
      for (auto& [name, value] : call->http.headers)
        if (g_ascii_strcasecmp(name.c_str(), "Origin") == 0)
          value = to_local_address_form(value, record->use_https_scheme);
    }
    host::Admission admit = record ? state->admit_for(*record)
                                   : host::Admission([](host::BridgeRequest, host::Replier) {});
    host::serve_ipc_request(call->http, record != nullptr, admit, std::move(respond));
  }

  static void on_local_request(WebKitURISchemeRequest* request, gpointer data) {
    auto state = static_cast<std::weak_ptr<BridgeState>*>(data)->lock();
    if (!state) return;
    ledger::track(request, "scheme-request");
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    auto record = view ? state->by_view(view) : nullptr;
    // A request the layer cannot tie to a web view with a handler cannot be served.
    if (!uri || !record || !record->local.content) {
      finish(request, host::make_response(400));
      return;
    }
    finish(request, host::serve_local_content(record->local, uri));
  }

  std::shared_ptr<BridgeState> state_;
  std::map<uint64_t, std::unique_ptr<Handler>> handlers_;
};

}  // namespace

std::unique_ptr<PageBridge> make_page_bridge(Shell& shell) {
  return std::make_unique<GtkPageBridge>(shell);
}

}  // namespace velmar::gtk
