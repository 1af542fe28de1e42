/*
 * Builds the JavaScript text that registers a listener in a page and delivers events to it,
 * serialising JSON compactly and with ill-formed UTF-8 replaced.
 */
#include "host/events/event_scripts.hpp"

#include "host/bridge/host_scripts.hpp"

namespace velmar::host::events {

std::string script_json(const nlohmann::json& value) {
  // The arguments mean compact output (indent -1), no ASCII escaping, and replacement of bad
  // UTF-8.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string listen_script(std::string_view event, uint32_t listener_id, const EventTarget& target,
                          uint32_t handler_id) {
  // The name is escaped because it is placed inside a single-quoted script literal.
  const std::string name = "'" + bridge::escape_single_quoted(event) + "'";
  const std::string object = "window['" + std::string(kListenersObject) + "']";
  std::string out = "(function () { ";
  // Object.defineProperty without further flags makes the listeners object non-writable,
  // non-enumerable and non-configurable, so page code cannot replace it.
  out += "if (" + object + " === undefined) { Object.defineProperty(window, '" +
         std::string(kListenersObject) + "', { value: Object.create(null) }) } ";
  out += "const listeners = " + object + "; ";
  out += "if (listeners[" + name + "] === undefined) { listeners[" + name +
         "] = Object.create(null) } ";
  // For listener 3 and handler 9, this defines listeners[name]['3'] = {target: {...}, handlerId:
  // 9}.
  out += "Object.defineProperty(listeners[" + name + "], '" + std::to_string(listener_id) +
         "', { value: { target: " + script_json(target.to_json()) +
         ", handlerId: " + std::to_string(handler_id) + " }, configurable: true }) })()";
  return out;
}

std::string deliver_script(std::string_view event, const nlohmann::json& payload,
                           std::span<const uint32_t> listener_ids) {
  // The identifiers become a JSON array such as [1,4].
  const nlohmann::json ids(std::vector<uint32_t>(listener_ids.begin(), listener_ids.end()));
  return bridge::event_script(event, script_json(payload), ids.dump());
}

}  // namespace velmar::host::events
