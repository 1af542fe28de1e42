/*
 * Builds, by string concatenation, the JavaScript the host evaluates in a page: runCallback calls,
 * channel message objects, fetch-back invocations and event dispatch. Values given as JSON or
 * script source are inserted unchanged, so callers must pass valid script. Only event names and
 * JSON.parse arguments go through escape_single_quoted.
 */
#include "host/bridge/host_scripts.hpp"

#include <nlohmann/json.hpp>

namespace velmar::host::bridge {

namespace {
constexpr std::string_view kRunCallback = "window.__HALVO_INTERNALS__.runCallback(";

// Invokes the bridge's own fetch command, with the data identifier sent as a string header; the
// fetch scripts chain .then on the result.
std::string fetch_invoke(uint32_t data_id) {
  std::string out = "window.__HALVO_INTERNALS__.invoke('";
  out += kFetchCommand;
  out += "', null, { headers: { '";
  out += kChannelIdHeader;
  out += "': '";
  out += std::to_string(data_id);
  out += "' } })";
  return out;
}
}  // namespace

std::string escape_single_quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  // Only backslash, single quote, LF and CR are escaped. For example, a'b\c becomes a\'b\\c.
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\'':
        out += "\\'";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string json_parse_expression(std::string_view json) {
  return "JSON.parse('" + escape_single_quoted(json) + "')";
}

std::string callback_value(std::string_view json) {
  // The size test runs first, so front() is never read on empty text. An 11000-byte object becomes
  // a JSON.parse call, while a 5000-byte object or a long string literal stays literal.
  if (json.size() > kMaxLiteralJson && (json.front() == '{' || json.front() == '[')) {
    std::string expression = json_parse_expression(json);
    if (expression.size() < kMaxParseExpression) return expression;
  }
  return std::string(json);
}

std::string callback_script(uint32_t id, std::string_view value) {
  std::string out;
  out.reserve(kRunCallback.size() + value.size() + 16);
  out += kRunCallback;
  out += std::to_string(id);
  out += ", ";
  out += value;
  out += ')';
  return out;
}

std::string json_callback_script(uint32_t id, std::string_view json) {
  return callback_script(id, callback_value(json));
}

std::string byte_array_json(std::span<const uint8_t> bytes) {
  std::string out;
  // The reservation allows up to three digits and a comma per byte, plus the brackets. Empty input
  // gives "[]".
  out.reserve(bytes.size() * 4 + 2);
  out += '[';
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(bytes[i]);
  }
  out += ']';
  return out;
}

std::string byte_buffer_value(std::span<const uint8_t> bytes) {
  return "new Uint8Array(" + byte_array_json(bytes) + ").buffer";
}

std::string channel_json_message_value(std::string_view json, uint32_t index) {
  return "{ message: " + std::string(json) + ", index: " + std::to_string(index) + " }";
}

std::string channel_raw_message_value(std::span<const uint8_t> bytes, uint32_t index) {
  return "{ message: " + byte_buffer_value(bytes) + ", index: " + std::to_string(index) + " }";
}

std::string channel_end_value(uint32_t index) {
  return "{ end: true, index: " + std::to_string(index) + " }";
}

std::string channel_fetch_script(uint32_t channel_id, uint32_t data_id, uint32_t index) {
  // The fetched response is wrapped as the message, with the index taken at send time. A failed
  // fetch is only logged.
  return fetch_invoke(data_id) + ".then((response) => " + std::string(kRunCallback) +
         std::to_string(channel_id) + ", { message: response, index: " + std::to_string(index) +
         " })).catch(console.error)";
}

std::string reply_fetch_script(uint32_t callback_id, uint32_t data_id) {
  return fetch_invoke(data_id) + ".then((response) => " + std::string(kRunCallback) +
         std::to_string(callback_id) + ", response)).catch(console.error)";
}

std::string console_error_script(std::string_view text) {
  // A JSON string is also a valid script string literal. Invalid UTF-8 is replaced instead of
  // throwing.
  return "console.error(" +
         nlohmann::json(std::string(text))
             .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
         ")";
}

std::string event_script(std::string_view event, std::string_view payload_json,
                         std::string_view listener_ids_json) {
  // The dispatcher is looked up on window when the script runs, and the call is skipped when it is
  // not defined.
  std::string out = "(function () { const fn = window['";
  out += kEventDispatcher;
  out += "']; fn && fn({event: '";
  out += escape_single_quoted(event);
  out += "', payload: ";
  out += payload_json;
  out += "}, ";
  out += listener_ids_json;
  out += ") })()";
  return out;
}

}  // namespace velmar::host::bridge
