/*
 * Tests the window and webview command groups against FakeQueries, an in-memory WindowQueries
 * filled by two_monitor_desktop. Commands go through run, so the requester is webview "main" in
 * window "main" unless stated. Commands with no "label" argument therefore answer for "main".
 * Tests change the fake's fields between commands and see the effect, because the group asks the
 * shared fake anew for each command. One test passes a UI runner that queues the work, so no reply
 * exists until that queued work runs.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "groups_support.hpp"
#include "host/groups/webview_group.hpp"
#include "host/groups/window_group.hpp"

namespace velmar::host::groups {
namespace {

using nlohmann::json;
using velmar::testing::run;

// Two monitors side by side, the second at twice the scale; window "main" on the first and
// "other" on the second.
class FakeQueries final : public WindowQueries {
 public:
  // The std::less<> comparator lets find take a string_view directly. windows() lists labels in
  // map order, that is sorted.
  std::map<std::string, WindowState, std::less<>> states;
  std::vector<MonitorInfo> screens;
  // Maps a window label to an index into screens; a missing label means the window has no current
  // monitor.
  std::map<std::string, size_t, std::less<>> monitor_of;
  std::optional<size_t> primary;
  std::optional<PointerPosition> pointer;
  std::vector<WebViewState> views;
  // Records each label that toggle_maximize actually flipped, so tests can see which windows the
  // group changed.
  std::vector<std::string> toggled;

  std::vector<std::string> windows() const override {
    std::vector<std::string> out;
    for (const auto& [label, state] : states) out.push_back(label);
    return out;
  }
  std::optional<WindowState> window(std::string_view label) const override {
    auto it = states.find(label);
    if (it == states.end()) return std::nullopt;
    return it->second;
  }
  std::vector<MonitorInfo> monitors() const override { return screens; }
  std::optional<MonitorInfo> current_monitor(std::string_view label) const override {
    auto it = monitor_of.find(label);
    if (it == monitor_of.end()) return std::nullopt;
    return screens.at(it->second);
  }
  std::optional<MonitorInfo> primary_monitor() const override {
    if (!primary) return std::nullopt;
    return screens.at(*primary);
  }
  std::optional<PointerPosition> cursor_position() const override { return pointer; }
  // Fails only for an unknown label and never checks resizable or maximizable, so any refusal the
  // tests see comes from the group itself.
  bool toggle_maximize(std::string_view label) override {
    auto it = states.find(label);
    if (it == states.end()) return false;
    toggled.emplace_back(label);
    it->second.maximized = !it->second.maximized;
    return true;
  }
  std::vector<WebViewState> webviews() const override { return views; }
};

// The left monitor's work area starts 32 pixels down and is 1048 high. The right monitor has no
// name, starts at x 1920, and its work area is the whole screen. main sets no window flags except
// focused. other has scale 2, the dark theme, and is not resizable and minimized. The pointer x is
// fractional.
std::shared_ptr<FakeQueries> two_monitor_desktop() {
  auto fake = std::make_shared<FakeQueries>();
  fake->screens = {
      MonitorInfo{"Left 24", {0, 0}, {1920, 1080}, {0, 32}, {1920, 1048}, 1.0},
      MonitorInfo{std::nullopt, {1920, 0}, {3840, 2160}, {1920, 0}, {3840, 2160}, 2.0},
  };
  WindowState main;
  main.title = "Velmar";
  main.inner_size = {1200, 800};
  main.outer_size = {1210, 837};
  main.inner_position = {105, 132};
  main.outer_position = {100, 100};
  main.focused = true;
  fake->states["main"] = main;
  WindowState other;
  other.title = "Other";
  other.scale_factor = 2.0;
  other.theme = config::Theme::Dark;
  other.inner_size = {2400, 1600};
  other.resizable = false;
  other.minimized = true;
  fake->states["other"] = other;
  fake->monitor_of = {{"main", 0}, {"other", 1}};
  fake->primary = 0;
  fake->pointer = PointerPosition{960.5, 20};
  fake->views = {WebViewState{"main", "main", {0, 0}, {1200, 800}},
                 WebViewState{"side", "other", {10, 20}, {300, 400}}};
  return fake;
}

// The expected JSON uses camelCase keys; the right monitor's missing name becomes null.
const json kLeftMonitor = json::parse(R"({
  "name": "Left 24", "position": {"x": 0, "y": 0}, "size": {"width": 1920, "height": 1080},
  "workArea": {"position": {"x": 0, "y": 32}, "size": {"width": 1920, "height": 1048}},
  "scaleFactor": 1.0})");
const json kRightMonitor = json::parse(R"({
  "name": null, "position": {"x": 1920, "y": 0}, "size": {"width": 3840, "height": 2160},
  "workArea": {"position": {"x": 1920, "y": 0}, "size": {"width": 3840, "height": 2160}},
  "scaleFactor": 2.0})");

// A null argument answers for the requester's window "main", and {"label":"other"} answers for the
// named window. main sets none of the flags, so their answers here are what an unset WindowState
// reports: the light theme, most flags true, and maximized, fullscreen and always-on-top false.
TEST(WindowGroup, AnswersAboutTheRequestersWindowOrTheNamedOne) {
  auto fake = two_monitor_desktop();
  auto group = make_window_group(fake);
  ASSERT_EQ(group->name(), "window");

  struct Case {
    const char* cmd;
    json args;
    json expected;
  };
  const json other = {{"label", "other"}};
  const Case cases[] = {
      {"title", nullptr, "Velmar"},
      {"title", other, "Other"},
      {"theme", nullptr, "light"},
      {"theme", other, "dark"},
      {"scale_factor", nullptr, 1.0},
      {"scale_factor", other, 2.0},
      {"inner_size", nullptr, {{"width", 1200}, {"height", 800}}},
      {"inner_size", other, {{"width", 2400}, {"height", 1600}}},
      {"outer_size", nullptr, {{"width", 1210}, {"height", 837}}},
      {"inner_position", nullptr, {{"x", 105}, {"y", 132}}},
      {"outer_position", nullptr, {{"x", 100}, {"y", 100}}},
      {"is_focused", nullptr, true},
      {"is_focused", other, false},
      {"is_resizable", nullptr, true},
      {"is_resizable", other, false},
      {"is_minimized", nullptr, false},
      {"is_minimized", other, true},
      {"is_maximized", nullptr, false},
      {"is_fullscreen", nullptr, false},
      {"is_decorated", nullptr, true},
      {"is_maximizable", nullptr, true},
      {"is_minimizable", nullptr, true},
      {"is_closable", nullptr, true},
      {"is_visible", nullptr, true},
      {"is_enabled", nullptr, true},
      {"is_always_on_top", nullptr, false},
      {"current_monitor", nullptr, kLeftMonitor},
      {"current_monitor", other, kRightMonitor},
      {"get_all_windows", nullptr, {"main", "other"}},
      {"primary_monitor", nullptr, kLeftMonitor},
      {"available_monitors", nullptr, {kLeftMonitor, kRightMonitor}},
      {"cursor_position", nullptr, {{"x", 960.5}, {"y", 20.0}}},
  };
  for (const auto& c : cases) {
    auto out = run(*group, c.cmd, c.args);
    EXPECT_TRUE(out.handled) << c.cmd;
    EXPECT_EQ(out.value(), c.expected) << c.cmd << " " << c.args.dump();
  }

  // Each flag command reads its own flag: turning one on changes that answer alone.
  fake->states["main"].always_on_top = true;
  fake->states["main"].enabled = false;
  EXPECT_EQ(run(*group, "is_always_on_top").value(), true);
  EXPECT_EQ(run(*group, "is_enabled").value(), false);
  EXPECT_EQ(run(*group, "is_visible").value(), true);
}

// A missing primary monitor or current monitor is answered with null, but a missing pointer is an
// error. An empty monitor list gives [] rather than null.
TEST(WindowGroup, AnswersNullWhereThereIsNoMonitorOrPointer) {
  auto fake = two_monitor_desktop();
  fake->primary.reset();
  fake->monitor_of.erase("main");
  fake->pointer.reset();
  auto group = make_window_group(fake);
  EXPECT_EQ(run(*group, "primary_monitor").value(), nullptr);
  EXPECT_EQ(run(*group, "current_monitor").value(), nullptr);
  EXPECT_EQ(run(*group, "cursor_position").error(), "the pointer position is not available");

  fake->screens.clear();
  EXPECT_EQ(run(*group, "available_monitors").value(), json::array());
}

// Each monitor covers its position up to, but not including, position plus size. The left monitor
// has x in [0,1920) and y in [0,1080); the right has x in [1920,5760) and y in [0,2160). So x 1920
// falls on the right monitor, while y 1080 at x 1919 and x 5760 fall on neither.
TEST(WindowGroup, MonitorFromPointUsesHalfOpenAreas) {
  auto group = make_window_group(two_monitor_desktop());
  struct Case {
    json point;
    json expected;
  };
  const Case cases[] = {
      {{{"x", 0}, {"y", 0}}, kLeftMonitor},        {{{"x", 1919.5}, {"y", 1079}}, kLeftMonitor},
      {{{"x", 1920}, {"y", 0}}, kRightMonitor},  // the shared edge belongs to the right one
      {{{"x", 1919}, {"y", 1080}}, nullptr},     // below the left monitor
      {{{"x", 5759}, {"y", 2159}}, kRightMonitor}, {{{"x", 5760}, {"y", 100}}, nullptr},
      {{{"x", -1}, {"y", 10}}, nullptr},
  };
  for (const auto& c : cases)
    EXPECT_EQ(run(*group, "monitor_from_point", c.point).value(), c.expected) << c.point.dump();

  EXPECT_EQ(run(*group, "monitor_from_point", json{{"x", 1}}).error(), "Missing argument \"y\"");
  EXPECT_EQ(run(*group, "monitor_from_point", json{{"x", "1"}, {"y", 2}}).error(),
            "Argument \"x\" must be a number");
}

// The first two calls flip main on and then off, and each answers null. Later, "other" (not
// resizable) and main (now not maximizable) are left alone, still with a null answer rather than
// an error. So toggled holds only the two entries from the first calls.
TEST(WindowGroup, ToggleMaximizeFlipsOnlyWindowsThatMayMaximize) {
  auto fake = two_monitor_desktop();
  auto group = make_window_group(fake);
  EXPECT_EQ(run(*group, "internal_toggle_maximize").value(), nullptr);
  EXPECT_EQ(run(*group, "is_maximized").value(), true);
  EXPECT_EQ(run(*group, "internal_toggle_maximize").value(), nullptr);
  EXPECT_EQ(run(*group, "is_maximized").value(), false);

  // "other" is not resizable; an unmaximizable window is left alone too.
  fake->states["main"].maximizable = false;
  EXPECT_EQ(run(*group, "internal_toggle_maximize", json{{"label", "other"}}).value(), nullptr);
  EXPECT_EQ(run(*group, "internal_toggle_maximize").value(), nullptr);
  EXPECT_EQ(fake->toggled, (std::vector<std::string>{"main", "main"}));
  EXPECT_FALSE(fake->states["other"].maximized);
  EXPECT_FALSE(fake->states["main"].maximized);
}

// Labels match case-sensitively, so "Main" is unknown, and nothing is toggled for it. After "main"
// is erased, the requester's own window is unknown too, but get_all_windows still answers because
// it needs no particular window.
TEST(WindowGroup, RefusesUnknownWindowsAndBadArguments) {
  auto fake = two_monitor_desktop();
  auto group = make_window_group(fake);
  for (const char* cmd :
       {"title", "is_maximized", "inner_size", "current_monitor", "internal_toggle_maximize"}) {
    EXPECT_EQ(run(*group, cmd, json{{"label", "Main"}}).error(), "window not found") << cmd;
  }
  EXPECT_TRUE(fake->toggled.empty());
  EXPECT_EQ(run(*group, "title", json{{"label", 3}}).error(),
            "Argument \"label\" must be a string");
  EXPECT_EQ(run(*group, "title", json::array()).error(),
            "title expects its arguments as a JSON object");
  EXPECT_EQ(run(*group, "title", Bytes{1, 2}).error(),
            "title expects JSON arguments, not raw bytes");

  // A requester whose window has gone.
  fake->states.erase("main");
  EXPECT_EQ(run(*group, "scale_factor").error(), "window not found");
  EXPECT_EQ(run(*group, "get_all_windows").value(), json{"other"});
}

// Setters, close, the public toggle_maximize name, and near-miss spellings are all declined
// without a reply.
TEST(WindowGroup, DeclinesCommandsItDoesNotServe) {
  auto group = make_window_group(two_monitor_desktop());
  for (const char* cmd : {"set_title", "close", "maximize", "toggle_maximize", "start_dragging",
                          "Title", "is_maximized ", ""}) {
    auto out = run(*group, cmd);
    EXPECT_FALSE(out.handled) << cmd;
    EXPECT_FALSE(out.reply.has_value()) << cmd;
  }
}

// With a runner, handle returns true at once and hands the query to the runner, and the reply is
// sent only when that work runs. The work queued for "title" is never run.
TEST(WindowGroup, AnswersFromTheUiRunner) {
  auto fake = two_monitor_desktop();
  std::vector<std::function<void()>> queued;
  auto group = make_window_group(fake, [&](std::function<void()> work) { queued.push_back(work); });
  auto out = run(*group, "title");
  EXPECT_TRUE(out.handled);
  EXPECT_FALSE(out.reply.has_value());  // nothing is asked before the runner runs the work
  ASSERT_EQ(queued.size(), 1u);

  // Built by hand rather than through run, because run reads the reply right after handle and
  // would miss a deferred one.
  std::optional<BridgeReply> reply;
  Invocation invocation;
  invocation.request.cmd = "is_maximized";
  invocation.window_label = "main";
  invocation.reply = Replier([&](BridgeReply r) { reply = std::move(r); });
  ASSERT_TRUE(group->handle(invocation));
  // The state is set after handle but before the work runs, and the answer "true" shows that the
  // query runs inside the work.
  fake->states["main"].maximized = true;  // the state when the work runs is what counts
  queued[1]();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(std::get<JsonReply>(*reply).json, "true");
}

// With no label, webview commands use the requester's webview label (run's fourth argument). An
// unknown label, or a requester whose webview is gone, is answered "webview not found".
// get_all_webviews lists only the label and windowLabel of each webview.
TEST(WebviewGroup, ListsWebViewsAndTheirGeometry) {
  auto fake = two_monitor_desktop();
  auto group = make_webview_group(fake);
  ASSERT_EQ(group->name(), "webview");
  EXPECT_EQ(run(*group, "get_all_webviews").value(),
            json::parse(R"([{"label": "main", "windowLabel": "main"},
                            {"label": "side", "windowLabel": "other"}])"));
  EXPECT_EQ(run(*group, "webview_position").value(), (json{{"x", 0}, {"y", 0}}));
  EXPECT_EQ(run(*group, "webview_size").value(), (json{{"width", 1200}, {"height", 800}}));
  EXPECT_EQ(run(*group, "webview_position", json{{"label", "side"}}).value(),
            (json{{"x", 10}, {"y", 20}}));
  EXPECT_EQ(run(*group, "webview_size", json{{"label", "side"}}).value(),
            (json{{"width", 300}, {"height", 400}}));
  // The requester is "side" itself.
  EXPECT_EQ(run(*group, "webview_size", json(), "side").value(),
            (json{{"width", 300}, {"height", 400}}));

  EXPECT_EQ(run(*group, "webview_size", json{{"label", "nope"}}).error(), "webview not found");
  EXPECT_EQ(run(*group, "webview_position", json(), "gone").error(), "webview not found");
  fake->views.clear();
  EXPECT_EQ(run(*group, "get_all_webviews").value(), json::array());
}

// internal_toggle_devtools is handled but refused with an error. The other webview commands, and
// case variants, are declined without a reply.
TEST(WebviewGroup, RefusesDeveloperToolsAndDeclinesTheRest) {
  auto group = make_webview_group(two_monitor_desktop());
  auto devtools = run(*group, "internal_toggle_devtools");
  EXPECT_TRUE(devtools.handled);
  EXPECT_EQ(devtools.error(), "developer tools are disabled");
  for (const char* cmd : {"create_webview", "set_webview_size", "webview_close", "print",
                          "clear_all_browsing_data", "Webview_size", ""}) {
    auto out = run(*group, cmd);
    EXPECT_FALSE(out.handled) << cmd;
    EXPECT_FALSE(out.reply.has_value()) << cmd;
  }
}

}  // namespace
}  // namespace velmar::host::groups
