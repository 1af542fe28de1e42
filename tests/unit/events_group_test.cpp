// The "event" command group and the event hub over a recording platform.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/events/event_hub.hpp"
#include "host/events/event_name.hpp"
#include "host/events/event_scripts.hpp"
#include "host/events/shell_events.hpp"

namespace {

using namespace velmar;
using namespace velmar::host;
using namespace velmar::host::events;
using nlohmann::json;

// Fake host that lists web views from views. It records a script and returns true only when the
// target label is among them; otherwise it returns false.
class RecordingHost final : public EventHost {
 public:
  struct Evaluation {
    std::string webview;
    std::string script;
  };

  std::vector<WebviewInfo> webviews() const override { return views; }
  bool evaluate_script(std::string_view webview_label, std::string script) override {
    for (const WebviewInfo& view : views) {
      if (view.label == webview_label) {
        evaluated.push_back({std::string(webview_label), std::move(script)});
        return true;
      }
    }
    return false;
  }

  // Each entry pairs a web view label with a second value that matches the window label run()
  // assigns: web view "side" belongs to "tools".
  std::vector<WebviewInfo> views{{"main", "main"}, {"side", "tools"}};
  std::vector<Evaluation> evaluated;
};

// Wires the recording host into a hub, with an EventGroup over that hub. Ownership is shared so
// tests can inspect both the hub's registry and the host's recordings.
struct Fixture {
  std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
  std::shared_ptr<EventHub> hub = std::make_shared<EventHub>(host);
  EventGroup group{hub};

  // Runs one command from `webview` and returns its reply.
  std::optional<BridgeReply> run(const std::string& cmd, json args,
                                 const std::string& webview = "main") {
    std::optional<BridgeReply> reply;
    Invocation invocation;
    invocation.request.cmd = cmd;
    invocation.request.body = std::move(args);
    invocation.webview_label = webview;
    // Mirrors the host's view list: commands from "side" come from window "tools", and any other
    // web view is its own window.
    invocation.window_label = webview == "side" ? "tools" : webview;
    // The replier stores the reply as soon as it is called; run returns nullopt if handle never
    // replied.
    invocation.reply = Replier([&](BridgeReply r) { reply = std::move(r); });
    // Every command routed through run must be accepted; declined commands are tested directly on
    // the group.
    EXPECT_TRUE(group.handle(invocation)) << cmd;
    return reply;
  }

  // Registers a listener and returns the id parsed from the JSON reply. If the reply is missing or
  // is an error, it records a test failure and returns 0.
  uint32_t listen(const std::string& event, json target, uint32_t handler,
                  const std::string& webview = "main") {
    std::optional<BridgeReply> reply =
        run("listen", {{"event", event}, {"target", target}, {"handler", handler}}, webview);
    EXPECT_TRUE(reply && std::holds_alternative<JsonReply>(*reply));
    if (!reply || !std::holds_alternative<JsonReply>(*reply)) return 0;
    return json::parse(std::get<JsonReply>(*reply).json).get<uint32_t>();
  }
};

// Returns the error text, or a marker that no real message equals, so a non-error reply fails the
// comparison visibly.
std::string error_of(const std::optional<BridgeReply>& reply) {
  if (!reply || !std::holds_alternative<ErrorReply>(*reply)) return "(not an error)";
  return std::get<ErrorReply>(*reply).value.get<std::string>();
}

const json kAny = {{"kind", "Any"}};

TEST(EventGroup, ListenersGetConsecutiveIdsAndOneEmitCarriesBoth) {
  Fixture f;
  const uint32_t first = f.listen("ready", kAny, 11);
  const uint32_t second = f.listen("ready", kAny, 12);
  // Ids come from one counter shared by all listens, so the second id is the first plus one.
  EXPECT_EQ(second, first + 1);

  // Each listen handed its script to the requesting web view before replying.
  ASSERT_EQ(f.host->evaluated.size(), 2u);
  EXPECT_EQ(f.host->evaluated[0].webview, "main");
  // The expected script is listen_script built from the event, the new id, the target and the
  // caller's handler number 12.
  EXPECT_EQ(f.host->evaluated[1].script, listen_script("ready", second, EventTarget::any(), 12));

  f.host->evaluated.clear();
  std::optional<BridgeReply> reply = f.run("emit", {{"event", "ready"}, {"payload", {{"n", 1}}}});
  ASSERT_TRUE(reply && std::holds_alternative<JsonReply>(*reply));
  // The reply to emit is the JSON text null.
  EXPECT_EQ(std::get<JsonReply>(*reply).json, "null");
  ASSERT_EQ(f.host->evaluated.size(), 1u);  // "side" has no listener: no script
  EXPECT_EQ(f.host->evaluated[0].webview, "main");
  // One script goes to each web view that has matching listeners. It carries the event name, the
  // payload serialized as JSON and the array of all matching ids in registration order.
  EXPECT_EQ(f.host->evaluated[0].script,
            "(function () { const fn = window['__internal_unstable_listeners_function_id__']; "
            "fn && fn({event: 'ready', payload: {\"n\":1}}, [" +
                std::to_string(first) + "," + std::to_string(second) + "]) })()");
}

TEST(EventGroup, EmitWithoutPayloadSendsNullAndOnlyMatchingEvents) {
  Fixture f;
  const uint32_t a = f.listen("a", kAny, 1);
  f.listen("b", kAny, 2);
  f.host->evaluated.clear();
  // Without a payload the script passes null, and the listener for "b" is left out.
  f.run("emit", {{"event", "a"}});
  ASSERT_EQ(f.host->evaluated.size(), 1u);
  EXPECT_EQ(f.host->evaluated[0].script,
            "(function () { const fn = window['__internal_unstable_listeners_function_id__']; "
            "fn && fn({event: 'a', payload: null}, [" +
                std::to_string(a) + "]) })()");
}

TEST(EventGroup, EmitToReachesByTarget) {
  Fixture f;
  const uint32_t main_any = f.listen("e", kAny, 1, "main");
  const uint32_t main_app = f.listen("e", {{"kind", "App"}}, 2, "main");
  const uint32_t side_window = f.listen("e", {{"kind", "Window"}, {"label", "tools"}}, 3, "side");
  f.host->evaluated.clear();

  // A Window target labelled "tools" reaches main's Any listener and side's listener for that
  // window, but not main_app, whose App target does not match.
  f.run("emit_to", {{"target", {{"kind", "Window"}, {"label", "tools"}}}, {"event", "e"}});
  ASSERT_EQ(f.host->evaluated.size(), 2u);
  EXPECT_NE(f.host->evaluated[0].script.find(", [" + std::to_string(main_any) + "])"),
            std::string::npos);
  EXPECT_EQ(f.host->evaluated[1].webview, "side");
  EXPECT_NE(f.host->evaluated[1].script.find(", [" + std::to_string(side_window) + "])"),
            std::string::npos);

  f.host->evaluated.clear();
  // An App target reaches main's Any and App listeners but not the Window "tools" listener; the
  // payload "x" appears as a JSON string.
  f.run("emit_to", {{"target", {{"kind", "App"}}}, {"event", "e"}, {"payload", "x"}});
  ASSERT_EQ(f.host->evaluated.size(), 1u);
  EXPECT_NE(f.host->evaluated[0].script.find("payload: \"x\"}, [" + std::to_string(main_any) + "," +
                                             std::to_string(main_app) + "])"),
            std::string::npos);
}

TEST(EventGroup, UnlistenAndDestroyedWebviewsDropEntries) {
  Fixture f;
  const uint32_t keep = f.listen("e", kAny, 1);
  const uint32_t gone = f.listen("e", kAny, 2);
  f.listen("e", kAny, 3, "side");

  // unlisten replies with JSON and removes only the id gone from main.
  std::optional<BridgeReply> reply = f.run("unlisten", {{"event", "e"}, {"eventId", gone}});
  ASSERT_TRUE(reply && std::holds_alternative<JsonReply>(*reply));
  EXPECT_EQ(f.hub->registry().listeners("main").size(), 1u);
  EXPECT_EQ(f.hub->registry().listeners("main")[0].id, keep);
  // Unknown identifiers and another web view's identifiers change nothing.
  f.run("unlisten", {{"event", "e"}, {"eventId", keep}}, "side");
  f.run("unlisten", {{"event", "other"}, {"eventId", keep}});
  EXPECT_EQ(f.hub->registry().listeners("main").size(), 1u);

  // webview_destroyed drops side's entries. Removing side from the host's views as well leaves
  // emit reaching only main.
  f.hub->webview_destroyed("side");
  EXPECT_TRUE(f.hub->registry().listeners("side").empty());
  f.host->views.pop_back();
  f.host->evaluated.clear();
  f.run("emit", {{"event", "e"}});
  ASSERT_EQ(f.host->evaluated.size(), 1u);
  EXPECT_EQ(f.host->evaluated[0].webview, "main");
}

TEST(EventGroup, RefusalsAndDeclines) {
  Fixture f;
  // Event names may contain only alphanumerics, '-', '/', ':' and '_'. A space, a '.' and a quote
  // are each refused with this text plus the name, and nothing is recorded or evaluated.
  const std::string name_text = "only alphanumeric, '-', '/', ':', '_' permitted for event names: ";
  EXPECT_EQ(error_of(f.run("listen", {{"event", "a b"}, {"target", kAny}, {"handler", 1}})),
            name_text + "a b");
  EXPECT_EQ(error_of(f.run("emit", {{"event", "a.b"}})), name_text + "a.b");
  EXPECT_EQ(error_of(f.run("emit_to", {{"target", kAny}, {"event", "x'y"}})), name_text + "x'y");
  EXPECT_EQ(error_of(f.run("unlisten", {{"event", "a b"}, {"eventId", 1}})), name_text + "a b");
  EXPECT_TRUE(f.host->evaluated.empty());
  EXPECT_TRUE(f.hub->registry().listeners("main").empty());

  EXPECT_EQ(error_of(f.run("listen", {{"event", "e"}, {"handler", 1}})),
            "invalid args `target` for command `listen`: missing required key target");
  // The handler must fit in 32 unsigned bits: both -1 and 4294967296 are refused.
  EXPECT_EQ(error_of(f.run("listen", {{"event", "e"}, {"target", kAny}, {"handler", -1}})),
            "invalid args `handler` for command `listen`: expected an unsigned 32-bit integer");
  EXPECT_EQ(error_of(f.run("listen", {{"event", "e"}, {"target", kAny}, {"handler", 4294967296}})),
            "invalid args `handler` for command `listen`: expected an unsigned 32-bit integer");
  EXPECT_EQ(error_of(f.run("emit_to", {{"target", {{"kind", "Window"}}}, {"event", "e"}})),
            "invalid args `target` for command `emit_to`: missing field `label` for target "
            "kind `Window`");
  // A body that is an array rather than an object fails on the first argument read, event.
  EXPECT_EQ(error_of(f.run("emit", json::array())),
            "invalid args `event` for command `emit`: expected an object of arguments");
  // A listen from a web view that no longer exists records nothing.
  EXPECT_EQ(error_of(f.run("listen", {{"event", "e"}, {"target", kAny}, {"handler", 1}}, "gone")),
            "webview `gone` not found");
  // No listener is stored for a web view the host does not know.
  EXPECT_TRUE(f.hub->registry().listeners("gone").empty());
  // The empty name is a name.
  EXPECT_NE(f.listen("", kAny, 1), 0u);

  Invocation other;
  other.request.cmd = "fly";
  // Unknown commands are declined with false rather than answered with an error.
  EXPECT_FALSE(f.group.handle(other));
  EXPECT_EQ(f.group.name(), "event");
}

TEST(EventGroup, CloseVetoFollowsTheWindowsListeners) {
  Fixture f;
  // The veto depends on close-requested listeners registered from the window's web views. Resize
  // listeners do not count, and unlisten removes the veto again.
  EXPECT_FALSE(f.hub->window_listens_for_close("main"));
  f.listen("halvo://resize", kAny, 1);
  f.listen("halvo://close-requested", kAny, 2, "side");
  EXPECT_FALSE(f.hub->window_listens_for_close("main"));
  EXPECT_TRUE(f.hub->window_listens_for_close("tools"));
  const uint32_t id =
      f.listen("halvo://close-requested", {{"kind", "WebviewWindow"}, {"label", "main"}}, 3);
  EXPECT_TRUE(f.hub->window_listens_for_close("main"));
  f.run("unlisten", {{"event", "halvo://close-requested"}, {"eventId", id}});
  EXPECT_FALSE(f.hub->window_listens_for_close("main"));
}

TEST(EventGroup, ShellEventsReachTheirWindow) {
  Fixture f;
  const uint32_t main_id = f.listen("halvo://resize", {{"kind", "Window"}, {"label", "main"}}, 1);
  f.listen("halvo://resize", {{"kind", "Window"}, {"label", "tools"}}, 2, "side");
  f.host->evaluated.clear();
  // A resize targets window main, so only main's listener gets it; side's listener for window
  // tools does not. The payload serializes height before width.
  f.hub->emit(resize_event("main", 800, 600));
  ASSERT_EQ(f.host->evaluated.size(), 1u);
  EXPECT_EQ(f.host->evaluated[0].script,
            "(function () { const fn = window['__internal_unstable_listeners_function_id__']; "
            "fn && fn({event: 'halvo://resize', payload: {\"height\":600,\"width\":800}}, [" +
                std::to_string(main_id) + "]) })()");
}

TEST(EventGroup, ShellEventPayloads) {
  const std::vector<std::string> paths{"/tmp/a.txt", "/tmp/b c"};
  struct Case {
    ShellEvent event;
    const char* name;
    json payload;
  };
  const Case cases[] = {
      {resize_event("main", 1200, 800), "halvo://resize", {{"width", 1200}, {"height", 800}}},
      {move_event("main", -8, 30), "halvo://move", {{"x", -8}, {"y", 30}}},
      {close_requested_event("main"), "halvo://close-requested", nullptr},
      {destroyed_event("main"), "halvo://destroyed", nullptr},
      {focus_event("main", true), "halvo://focus", nullptr},
      {focus_event("main", false), "halvo://blur", nullptr},
      {scale_change_event("main", 1.5, 1800, 1200),
       "halvo://scale-change",
       {{"scaleFactor", 1.5}, {"size", {{"width", 1800}, {"height", 1200}}}}},
      {drag_enter_event("main", paths, {3, 4}),
       "halvo://drag-enter",
       {{"paths", paths}, {"position", {{"x", 3}, {"y", 4}}}}},
      {drag_over_event("main", std::nullopt, {5, 6}),
       "halvo://drag-over",
       {{"position", {{"x", 5}, {"y", 6}}}}},
      {drag_drop_event("main", paths, {7, 8}),
       "halvo://drag-drop",
       {{"paths", paths}, {"position", {{"x", 7}, {"y", 8}}}}},
      {drag_leave_event("main"), "halvo://drag-leave", nullptr},
      {theme_changed_event("main", Theme::Dark), "halvo://theme-changed", "dark"},
      {theme_changed_event("main", Theme::Light), "halvo://theme-changed", "light"},
      {window_created_event("tools"), "halvo://window-created", {{"label", "tools"}}},
      {webview_created_event("side"), "halvo://webview-created", {{"label", "side"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.event.name, c.name);
    EXPECT_EQ(c.event.payload, c.payload) << c.name;
    // Every shell event name passes the same name check that listen applies, so a listen for it is
    // accepted.
    EXPECT_TRUE(is_valid_event_name(c.event.name)) << c.name;
  }
  // Window-scoped events target their window; the creation event targets Any.
  EXPECT_EQ(resize_event("main", 1, 1).target, EventTarget::window("main"));
  EXPECT_EQ(window_created_event("tools").target, EventTarget::any());
}

}  // namespace
