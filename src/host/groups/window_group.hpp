// The "window" command group: what a page may ask about its window, the other windows, the
// monitors and the pointer. Sizes and positions are device pixels.
//
// Command                   Arguments         Answer
// get_all_windows           none              [label, ...]
// title                     {label?}          string
// theme                     {label?}          "light" | "dark"
// scale_factor              {label?}          number
// inner_size, outer_size    {label?}          {width, height}
// inner_position,           {label?}          {x, y}
//   outer_position
// is_maximized, is_minimized, is_fullscreen, is_focused, is_decorated, is_resizable,
// is_maximizable, is_minimizable, is_closable, is_visible, is_enabled, is_always_on_top
//                           {label?}          boolean
// current_monitor           {label?}          monitor | null
// primary_monitor           none              monitor | null
// available_monitors        none              [monitor, ...]
// monitor_from_point        {x, y}            monitor | null
// cursor_position           none              {x, y}
// internal_toggle_maximize  {label?}          null; maximizes or restores a window that is
//                                             resizable and maximizable, leaves others alone
//
// monitor: {name: string | null, position: {x, y}, size: {width, height},
//           workArea: {position: {x, y}, size: {width, height}}, scaleFactor: number}
//
// The window is the one hosting the requesting web view unless `label` names another; a label
// that names no open window is answered "window not found". Every other command is declined.
#pragma once

#include <functional>
#include <memory>

#include <nlohmann/json.hpp>

#include "host/groups/window_queries.hpp"
#include "lib/command_group.hpp"

namespace velmar::host::groups {

// Runs a piece of work on the thread that owns the windows: at once when called there, later
// (through the event loop) from any other thread.
using UiRunner = std::function<void(std::function<void()>)>;

// Runs the work at once, on the calling thread.
void run_here(std::function<void()> work);

nlohmann::json monitor_json(const MonitorInfo& monitor);

class WindowGroup final : public CommandGroup {
 public:
  explicit WindowGroup(std::shared_ptr<WindowQueries> queries, UiRunner run_on_ui = run_here);

  std::string_view name() const override { return "window"; }
  bool handle(Invocation& invocation) override;

 private:
  std::shared_ptr<WindowQueries> queries_;
  UiRunner run_on_ui_;
};

std::unique_ptr<CommandGroup> make_window_group(std::shared_ptr<WindowQueries> queries,
                                                UiRunner run_on_ui = run_here);

}  // namespace velmar::host::groups
