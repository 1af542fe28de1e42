// The scripts the host evaluates in a page for events.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/events/event_target.hpp"

namespace velmar::host::events {

inline constexpr std::string_view kListenersObject = "__internal_unstable_listeners_object_id__";

// Registers one listener in the page: creates the listeners object (no prototype) and the
// event's object (no prototype) when missing, then defines on the latter a configurable property
// named by the listener identifier whose value is {target, handlerId}.
std::string listen_script(std::string_view event, uint32_t listener_id, const EventTarget& target,
                          uint32_t handler_id);

// Delivers an event to the listed listeners of the page. The payload is JSON.
std::string deliver_script(std::string_view event, const nlohmann::json& payload,
                           std::span<const uint32_t> listener_ids);

// JSON text for a script; ill-formed UTF-8 in strings becomes U+FFFD rather than failing.
std::string script_json(const nlohmann::json& value);

}  // namespace velmar::host::events
