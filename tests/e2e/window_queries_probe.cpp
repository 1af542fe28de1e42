// Opens the product's main window with a web view in its content slot, asks the real "window"
// and "webview" groups about it and prints their answers as one JSON object on stdout.
//
//   "answers":      command -> answer, as the page would get it ({"error": text} for errors)
//   "toggled":      is_maximized and inner_size after internal_toggle_maximize
//   "from_thread":  the title, asked from another thread, and whether the answer came on the
//                   main thread
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "config/product.hpp"
#include "default_icon.hpp"
#include "platform/gtk/gtk_window_host.hpp"
#include "platform/gtk/window_queries.hpp"

namespace {

using nlohmann::json;
using namespace velmar;

// Turns a bridge reply into the JSON the page would see. A JsonReply's text is parsed, an
// ErrorReply becomes {"error": value}, and any other alternative (a raw byte reply) is recorded as
// {"error": "raw reply"}, so every entry in the printed object is JSON.
json decode(const host::BridgeReply& reply) {
  if (auto* ok = std::get_if<host::JsonReply>(&reply)) return json::parse(ok->json);
  if (auto* err = std::get_if<host::ErrorReply>(&reply)) return json{{"error", err->value}};
  return json{{"error", "raw reply"}};
}

// Sink for the host's event loop. Its stages are chained by GLib timeouts: loop_ready makes the
// window, on_poll waits until the window is shown and laid out, first_round asks most questions,
// on_after_toggle reads the state after the maximize toggle, and ask_from_thread ends in finish,
// which prints and quits. fail quits without printing and leaves exit_code at 1.
class Probe final : public WindowHostSink {
 public:
  Probe(gtk::GtkWindowHost& host, config::WindowSettings settings)
      : host_(host), settings_(std::move(settings)) {}

  // Called once the host's loop is ready. The window, its web view and both command groups are
  // made here. A 50 ms poll is then started with this Probe as its data, so the Probe must live
  // until run_loop returns, as it does on main's stack.
  void loop_ready() override {
    if (auto made = host_.create_window(settings_, default_window_icon()); !made) {
      fail("create_window: " + made.error().message);
      return;
    }
    // The web view fills the content slot so that the "webview" group has a view to answer about.
    host_.set_content(settings_.label, webkit_web_view_new());
    window_group_ = gtk::make_window_group(host_);
    webview_group_ = gtk::make_webview_group(host_);
    g_timeout_add(50, on_poll, this);
  }
  // Closing is always allowed and window events are ignored: the probe only reads answers.
  CloseDecision close_requested(std::string_view) override { return CloseDecision::Allow; }
  void window_event(std::string_view, const WindowEvent&) override {}

  // Set to 0 only by finish; main returns it after the loop ends.
  int exit_code = 1;
  // Must run after the loop has ended. A std::thread that is still joinable when the Probe is
  // destroyed calls std::terminate.
  void join() {
    if (worker_.joinable()) worker_.join();
  }

 private:
  // Builds an Invocation as if the page had sent cmd with args from this window's web view, and
  // hands it to the group. The replier writes `out` by reference, so the answer is only seen if
  // the group replies inside handle; otherwise the entry stays {"error": "no answer"}. A group
  // that returns false gives {"error": "declined"}.
  json ask(CommandGroup& group, const std::string& cmd, json args = nullptr) {
    json out = json{{"error", "no answer"}};
    Invocation invocation;
    invocation.request.cmd = cmd;
    invocation.request.body = std::move(args);
    invocation.webview_label = invocation.window_label = settings_.label;
    invocation.reply = host::Replier([&out](host::BridgeReply reply) { out = decode(reply); });
    if (!group.handle(invocation)) return json{{"error", "declined"}};
    return out;
  }

  // Runs every 50 ms until the window is ready. Ready means a native window with a viewable
  // GdkWindow and a content widget wider than 1 pixel; a width of 1 or less is treated as not yet
  // allocated. first_round then runs once and the timeout is removed.
  static gboolean on_poll(gpointer self_ptr) {
    auto* self = static_cast<Probe*>(self_ptr);
    GtkWindow* window = self->host_.native_window(self->settings_.label);
    GdkWindow* gdk = window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
    auto facts = self->host_.window_facts(self->settings_.label);
    if (!gdk || !gdk_window_is_viewable(gdk) || !facts ||
        gtk_widget_get_allocated_width(facts->content) <= 1)
      return G_SOURCE_CONTINUE;
    self->first_round();
    return G_SOURCE_REMOVE;
  }

  void first_round() {
    // operator[] creates "answers" as an object; each command below is asked with no arguments and
    // stored under its own name.
    json& answers = result_["answers"];
    for (const char* cmd : {"get_all_windows",
                            "title",
                            "theme",
                            "scale_factor",
                            "inner_size",
                            "outer_size",
                            "inner_position",
                            "outer_position",
                            "is_maximized",
                            "is_minimized",
                            "is_fullscreen",
                            "is_focused",
                            "is_decorated",
                            "is_resizable",
                            "is_maximizable",
                            "is_minimizable",
                            "is_closable",
                            "is_visible",
                            "is_enabled",
                            "is_always_on_top",
                            "current_monitor",
                            "primary_monitor",
                            "available_monitors",
                            "cursor_position"})
      answers[cmd] = ask(*window_group_, cmd);
    // Asks for the monitor at (5, 5) and at (-5, 5), left of the origin, so that both answers are
    // recorded as the screen gives them.
    answers["monitor_from_point"] = ask(*window_group_, "monitor_from_point", {{"x", 5}, {"y", 5}});
    answers["monitor_from_point_outside"] =
        ask(*window_group_, "monitor_from_point", {{"x", -5}, {"y", 5}});
    // "nope" names no window, so this entry records the answer for an unknown label.
    answers["unknown_label"] = ask(*window_group_, "title", {{"label", "nope"}});
    for (const char* cmd :
         {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"})
      answers[cmd] = ask(*webview_group_, cmd);

    // Records the toggle request's own answer; the window's state after it is read a second later.
    result_["toggled"]["answer"] = ask(*window_group_, "internal_toggle_maximize");
    // Give a window manager, if any, time to act on the request.
    g_timeout_add(1000, on_after_toggle, this);
  }

  // Runs once, 1000 ms after the toggle. It records is_maximized and inner_size under "toggled",
  // then starts the thread question that ends the run.
  static gboolean on_after_toggle(gpointer self_ptr) {
    auto* self = static_cast<Probe*>(self_ptr);
    self->result_["toggled"]["is_maximized"] = self->ask(*self->window_group_, "is_maximized");
    self->result_["toggled"]["inner_size"] = self->ask(*self->window_group_, "inner_size");
    self->ask_from_thread();
    return G_SOURCE_REMOVE;
  }

  // Asks from another thread: the answer must be worked out on the main thread.
  void ask_from_thread() {
    // The Invocation is built here instead of through ask because the reply may come later, on
    // another thread. The replier stores the answer and calls finish, so the run ends when it
    // fires. If the group declines, fail quits from the worker thread.
    worker_ = std::thread([this] {
      Invocation invocation;
      invocation.request.cmd = "title";
      invocation.request.body = json(nullptr);
      invocation.webview_label = invocation.window_label = settings_.label;
      invocation.reply = host::Replier([this](host::BridgeReply reply) {
        // on_main_thread is true when the thread running the replier owns the default main
        // context, i.e. when the group answered on the loop's thread.
        result_["from_thread"] = {
            {"answer", decode(reply)},
            {"on_main_thread", g_main_context_is_owner(g_main_context_default()) != 0}};
        finish();
      });
      if (!window_group_->handle(invocation)) fail("declined from another thread");
    });
  }

  // Prints the whole result as one line, sets exit_code to 0 and stops the loop.
  void finish() {
    std::printf("%s\n", result_.dump().c_str());
    std::fflush(stdout);
    exit_code = 0;
    host_.quit();
  }

  // Reports to stderr and stops the loop; exit_code keeps its value of 1.
  void fail(const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    host_.quit();
  }

  gtk::GtkWindowHost& host_;
  config::WindowSettings settings_;
  // Made in loop_ready. on_poll and every later stage run only after that, so the groups are set
  // by then.
  std::unique_ptr<CommandGroup> window_group_, webview_group_;
  // Collects "answers", "toggled" and "from_thread" until finish prints it.
  json result_;
  std::thread worker_;
};

}  // namespace

// Exit codes: 2 if there is no product config or it lists no window, 3 if the loop cannot be made,
// 4 if run_loop fails, otherwise the probe's exit_code.
int main() {
  auto product = config::build_product_config();
  if (!product || product->settings.windows.empty()) return 2;
  auto made = gtk::make_window_host();
  // The probe calls GTK-only members (native_window, window_facts), hence the cast to
  // GtkWindowHost.
  auto& host = static_cast<gtk::GtkWindowHost&>(*made);
  Probe probe(host, product->settings.windows.front());
  if (auto loop = host.create_event_loop(probe); !loop) {
    std::fprintf(stderr, "%s\n", loop.error().message.c_str());
    return 3;
  }
  auto ran = host.run_loop();
  // Joins the worker before probe goes out of scope.
  probe.join();
  return ran ? probe.exit_code : 4;
}
