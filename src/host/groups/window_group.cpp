/*
 * Serves the window group's queries and its maximize toggle. handle checks the command against
 * serves, moves the invocation into shared ownership and has the UI runner call run_command.
 * run_command answers the commands needing no window straight from the queries. It then resolves
 * the target window and answers the rest from its WindowState, the boolean ones through the
 * kFlagCommands table of member pointers.
 */
#include "host/groups/window_group.hpp"

#include <array>
#include <memory>
#include <string>
#include <utility>

#include "host/groups/arguments.hpp"

namespace velmar::host::groups {

namespace {

using json = nlohmann::json;

json size_json(const PixelSize& size) {
  return json{{"width", size.width}, {"height", size.height}};
}

json position_json(const PixelPosition& position) {
  return json{{"x", position.x}, {"y", position.y}};
}

json optional_monitor_json(const std::optional<MonitorInfo>& monitor) {
  return monitor ? monitor_json(*monitor) : json(nullptr);
}

// Pairs a command name with a pointer to the WindowState flag it reports; window_answer reads it
// as state.*flag.
struct FlagCommand {
  const char* name;
  bool WindowState::*flag;
};

constexpr std::array<FlagCommand, 12> kFlagCommands = {{
    {"is_maximized", &WindowState::maximized},
    {"is_minimized", &WindowState::minimized},
    {"is_fullscreen", &WindowState::fullscreen},
    {"is_focused", &WindowState::focused},
    {"is_decorated", &WindowState::decorated},
    {"is_resizable", &WindowState::resizable},
    {"is_maximizable", &WindowState::maximizable},
    {"is_minimizable", &WindowState::minimizable},
    {"is_closable", &WindowState::closable},
    {"is_visible", &WindowState::visible},
    {"is_enabled", &WindowState::enabled},
    {"is_always_on_top", &WindowState::always_on_top},
}};

// Linear search over the twelve entries; null for a name not in the table, which serves and
// window_answer take as "not a flag command".
const FlagCommand* flag_command(std::string_view cmd) {
  for (const auto& command : kFlagCommands)
    if (cmd == command.name) return &command;
  return nullptr;
}

// Commands that read one window's state.
constexpr std::array<std::string_view, 7> kStateCommands = {
    "title",      "theme",          "scale_factor",  "inner_size",
    "outer_size", "inner_position", "outer_position"};

// Commands that need no window.
constexpr std::array<std::string_view, 5> kGlobalCommands = {
    "get_all_windows", "primary_monitor", "available_monitors", "monitor_from_point",
    "cursor_position"};

template <size_t N>
bool among(const std::array<std::string_view, N>& list, std::string_view cmd) {
  for (auto name : list)
    if (name == cmd) return true;
  return false;
}

// Decides whether handle accepts a command at all; false makes handle return false without
// touching the invocation.
bool serves(std::string_view cmd) {
  return flag_command(cmd) || among(kStateCommands, cmd) || among(kGlobalCommands, cmd) ||
         cmd == "current_monitor" || cmd == "internal_toggle_maximize";
}

// Accepts any JSON number, integer or floating, and returns it as a double; a missing key or a
// non-number gives an error naming the key.
Result<double> number_argument(const json& args, std::string_view key) {
  auto it = args.find(key);
  if (it == args.end()) return make_error("Missing argument \"" + std::string(key) + "\"");
  if (!it->is_number()) return make_error("Argument \"" + std::string(key) + "\" must be a number");
  return it->get<double>();
}

// The window a command is about: the `label` argument, else the requester's own window.
Result<std::string> target_window(const Invocation& invocation, const json& args) {
  auto label = optional_string_argument(args, "label");
  if (!label) return label.error();
  // With no label argument the target is the window hosting the requester.
  return label->value_or(invocation.window_label);
}

Result<json> window_answer(const std::string& cmd, const WindowState& state) {
  if (const auto* flag = flag_command(cmd)) return json(state.*(flag->flag));
  if (cmd == "title") return json(state.title);
  // Dark maps to "dark"; every other theme value is reported as "light".
  if (cmd == "theme") return json(state.theme == config::Theme::Dark ? "dark" : "light");
  if (cmd == "scale_factor") return json(state.scale_factor);
  if (cmd == "inner_size") return size_json(state.inner_size);
  if (cmd == "outer_size") return size_json(state.outer_size);
  if (cmd == "inner_position") return position_json(state.inner_position);
  if (cmd == "outer_position") return position_json(state.outer_position);
  return make_error(cmd + " is not a window state command");
}

Result<json> run_command(WindowQueries& queries, const Invocation& invocation) {
  const std::string& cmd = invocation.request.cmd;
  auto args = object_arguments(invocation);
  if (!args) return args.error();

  // Commands needing no window are answered first, so they work even when the requester's window
  // is not found.
  if (cmd == "get_all_windows") return json(queries.windows());
  if (cmd == "primary_monitor") return optional_monitor_json(queries.primary_monitor());
  if (cmd == "available_monitors") {
    json out = json::array();
    for (const auto& monitor : queries.monitors()) out.push_back(monitor_json(monitor));
    return out;
  }
  if (cmd == "monitor_from_point") {
    auto x = number_argument(*args, "x");
    if (!x) return x.error();
    auto y = number_argument(*args, "y");
    if (!y) return y.error();
    // The point is tested against the monitor rectangles with monitor_at; a point on no monitor
    // gives null.
    return optional_monitor_json(monitor_at(queries.monitors(), *x, *y));
  }
  if (cmd == "cursor_position") {
    auto position = queries.cursor_position();
    if (!position) return make_error("the pointer position is not available");
    return json{{"x", position->x}, {"y", position->y}};
  }

  auto label = target_window(invocation, *args);
  if (!label) return label.error();
  // The window must exist even for current_monitor, so an unknown label gives "window not found"
  // instead of a null monitor.
  auto state = queries.window(*label);
  if (!state) return make_error("window not found");
  if (cmd == "current_monitor") return optional_monitor_json(queries.current_monitor(*label));
  if (cmd == "internal_toggle_maximize") {
    // A window that is not both resizable and maximizable is left alone and still answered null. A
    // false result from toggle_maximize, which the interface gives for an unknown label, is
    // reported as "window not found".
    if (state->resizable && state->maximizable && !queries.toggle_maximize(*label))
      return make_error("window not found");
    return json(nullptr);
  }
  return window_answer(cmd, *state);
}

}  // namespace

// Runs the work synchronously, so with the default runner the work completes before handle
// returns.
void run_here(std::function<void()> work) {
  work();
}

json monitor_json(const MonitorInfo& monitor) {
  // An absent monitor name becomes JSON null; the work area is nested as its own position and
  // size.
  return json{{"name", monitor.name ? json(*monitor.name) : json(nullptr)},
              {"position", position_json(monitor.position)},
              {"size", size_json(monitor.size)},
              {"workArea",
               {{"position", position_json(monitor.work_position)},
                {"size", size_json(monitor.work_size)}}},
              {"scaleFactor", monitor.scale_factor}};
}

std::optional<MonitorInfo> monitor_at(const std::vector<MonitorInfo>& monitors, double x,
                                      double y) {
  for (const auto& monitor : monitors) {
    // Left and top edges are inclusive, right and bottom exclusive. A monitor at (0, 0) sized 1920
    // by 1080 holds x = 1919.5 but not x = 1920, which is left to the next monitor in the list.
    const double left = static_cast<double>(monitor.position.x);
    const double top = static_cast<double>(monitor.position.y);
    if (x >= left && x < left + static_cast<double>(monitor.size.width) && y >= top &&
        y < top + static_cast<double>(monitor.size.height))
      return monitor;
  }
  return std::nullopt;
}

WindowGroup::WindowGroup(std::shared_ptr<WindowQueries> queries, UiRunner run_on_ui)
    : queries_(std::move(queries)), run_on_ui_(std::move(run_on_ui)) {}

bool WindowGroup::handle(Invocation& invocation) {
  if (!serves(invocation.request.cmd)) return false;
  // As in the webview group, the runner may run the work later, so the invocation moves into
  // shared ownership held by the lambda.
  auto taken = std::make_shared<Invocation>(std::move(invocation));
  run_on_ui_([queries = queries_, taken] {
    answer_with(*taken, [&] { return run_command(*queries, *taken); });
  });
  return true;
}

std::unique_ptr<CommandGroup> make_window_group(std::shared_ptr<WindowQueries> queries,
                                                UiRunner run_on_ui) {
  return std::make_unique<WindowGroup>(std::move(queries), std::move(run_on_ui));
}

}  // namespace velmar::host::groups
