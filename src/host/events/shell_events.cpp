#include "host/events/shell_events.hpp"

namespace velmar::host::events {

namespace {

ShellEvent to_window(std::string_view window, std::string name, nlohmann::json payload) {
  // EventTarget owns its label, so the string_view is copied into a string.
  return {std::move(name), std::move(payload), EventTarget::window(std::string(window))};
}

nlohmann::json position_json(PhysicalPosition position) {
  return {{"x", position.x}, {"y", position.y}};
}

nlohmann::json drag_json(const std::optional<std::vector<std::string>>& paths,
                         PhysicalPosition position) {
  nlohmann::json payload = nlohmann::json::object();
  // A missing path list omits the key entirely, while an empty list still writes "paths": [].
  if (paths) payload["paths"] = *paths;
  payload["position"] = position_json(position);
  return payload;
}

}  // namespace

ShellEvent resize_event(std::string_view window, uint32_t width, uint32_t height) {
  return to_window(window, "halvo://resize", {{"width", width}, {"height", height}});
}

ShellEvent move_event(std::string_view window, int32_t x, int32_t y) {
  return to_window(window, "halvo://move", {{"x", x}, {"y", y}});
}

ShellEvent close_requested_event(std::string_view window) {
  // nullptr gives a JSON null payload, as for the other bare notifications.
  return to_window(window, "halvo://close-requested", nullptr);
}

ShellEvent destroyed_event(std::string_view window) {
  return to_window(window, "halvo://destroyed", nullptr);
}

ShellEvent focus_event(std::string_view window, bool focused) {
  return to_window(window, focused ? "halvo://focus" : "halvo://blur", nullptr);
}

ShellEvent scale_change_event(std::string_view window, double scale_factor, uint32_t width,
                              uint32_t height) {
  return to_window(
      window, "halvo://scale-change",
      {{"scaleFactor", scale_factor}, {"size", {{"width", width}, {"height", height}}}});
}

ShellEvent drag_enter_event(std::string_view window,
                            const std::optional<std::vector<std::string>>& paths,
                            PhysicalPosition position) {
  return to_window(window, "halvo://drag-enter", drag_json(paths, position));
}

ShellEvent drag_over_event(std::string_view window,
                           const std::optional<std::vector<std::string>>& paths,
                           PhysicalPosition position) {
  return to_window(window, "halvo://drag-over", drag_json(paths, position));
}

ShellEvent drag_drop_event(std::string_view window, const std::vector<std::string>& paths,
                           PhysicalPosition position) {
  // The plain vector converts to an engaged optional, so a drop payload always has a "paths" key,
  // even when empty.
  return to_window(window, "halvo://drag-drop", drag_json(paths, position));
}

ShellEvent drag_leave_event(std::string_view window) {
  return to_window(window, "halvo://drag-leave", nullptr);
}

ShellEvent theme_changed_event(std::string_view window, Theme theme) {
  // The payload is a bare JSON string rather than an object: "dark" for Dark, "light" otherwise.
  return to_window(window, "halvo://theme-changed", theme == Theme::Dark ? "dark" : "light");
}

ShellEvent window_created_event(std::string_view window) {
  // Target Any makes the event reach every listener for this name, whichever window or web view
  // registered it.
  return {"halvo://window-created", {{"label", window}}, EventTarget::any()};
}

ShellEvent webview_created_event(std::string_view webview) {
  return {"halvo://webview-created", {{"label", webview}}, EventTarget::any()};
}

}  // namespace velmar::host::events
