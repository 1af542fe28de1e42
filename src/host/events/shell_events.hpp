// The events the shell itself sends to pages about windows and web views.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/events/event_target.hpp"

namespace velmar::host::events {

// One event as the shell sends it: its name, payload and target. Window happenings go to the
// window (Window target with its label); the two creation events go to every listener (Any).
struct ShellEvent {
  std::string name;
  nlohmann::json payload;
  EventTarget target;

  friend bool operator==(const ShellEvent&, const ShellEvent&) = default;
};

struct PhysicalPosition {
  int32_t x = 0;
  int32_t y = 0;
};

enum class Theme { Light, Dark };

// Sizes and positions are in physical pixels.
ShellEvent resize_event(std::string_view window, uint32_t width,
                        uint32_t height);                              // {width, height}
ShellEvent move_event(std::string_view window, int32_t x, int32_t y);  // {x, y}
ShellEvent close_requested_event(std::string_view window);             // null
ShellEvent destroyed_event(std::string_view window);                   // null
ShellEvent focus_event(std::string_view window, bool focused);  // "halvo://focus" or "halvo://blur"
// {scaleFactor, size: {width, height}}
ShellEvent scale_change_event(std::string_view window, double scale_factor, uint32_t width,
                              uint32_t height);
// {paths, position: {x, y}}; "paths" only when the drag carries paths.
ShellEvent drag_enter_event(std::string_view window,
                            const std::optional<std::vector<std::string>>& paths,
                            PhysicalPosition position);
ShellEvent drag_over_event(std::string_view window,
                           const std::optional<std::vector<std::string>>& paths,
                           PhysicalPosition position);
ShellEvent drag_drop_event(std::string_view window, const std::vector<std::string>& paths,
                           PhysicalPosition position);
ShellEvent drag_leave_event(std::string_view window);                  // null
ShellEvent theme_changed_event(std::string_view window, Theme theme);  // "light" or "dark"
ShellEvent window_created_event(std::string_view window);              // {label}
ShellEvent webview_created_event(std::string_view webview);            // {label}

}  // namespace velmar::host::events
