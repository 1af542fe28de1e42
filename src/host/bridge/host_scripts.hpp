// The fixed scripts the host evaluates in a page to deliver replies, channel messages and events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velmar::host::bridge {

inline constexpr std::string_view kChannelGroup = "__HALVO_CHANNEL__";
inline constexpr std::string_view kFetchCommand = "plugin:__HALVO_CHANNEL__|fetch";
inline constexpr std::string_view kChannelIdHeader = "Halvo-Channel-Id";
inline constexpr std::string_view kEventDispatcher = "__internal_unstable_listeners_function_id__";

// JSON longer than this (and starting with "{" or "[") goes into a callback script through
// JSON.parse rather than as a literal.
inline constexpr size_t kMaxLiteralJson = 10240;
// A JSON.parse expression must stay shorter than this.
inline constexpr size_t kMaxParseExpression = 1073741822;
// Channel and reply-channel limits for direct delivery by script.
inline constexpr size_t kMaxDirectJson = 8191;
inline constexpr size_t kMaxDirectRawExclusive = 1024;

// Puts a backslash before every backslash and single quote, so the text can sit between single
// quotes in a script; raw line feeds and carriage returns become \n and \r.
std::string escape_single_quoted(std::string_view text);
// "JSON.parse('" + escaped JSON text + "')"
std::string json_parse_expression(std::string_view json);

// The script form of a JSON text for a callback script: a literal, or a JSON.parse call for a
// large object or array.
std::string callback_value(std::string_view json);
// "window.__HALVO_INTERNALS__.runCallback({id}, {value})"; the value is script source.
std::string callback_script(uint32_t id, std::string_view value);
// The callback script for a JSON text, with callback_value applied.
std::string json_callback_script(uint32_t id, std::string_view json);

// "[1,2,3]"
std::string byte_array_json(std::span<const uint8_t> bytes);
// "new Uint8Array([...]).buffer"
std::string byte_buffer_value(std::span<const uint8_t> bytes);

// Channel message values.
std::string channel_json_message_value(std::string_view json, uint32_t index);
std::string channel_raw_message_value(std::span<const uint8_t> bytes, uint32_t index);
std::string channel_end_value(uint32_t index);

// Scripts that make the page fetch a stored body back from the channel data queue.
std::string channel_fetch_script(uint32_t channel_id, uint32_t data_id, uint32_t index);
std::string reply_fetch_script(uint32_t callback_id, uint32_t data_id);

// "console.error({text})" with the text written as a JSON string.
std::string console_error_script(std::string_view text);

// Delivers a host event to the listed listeners of a page. The event name must be a valid event
// name; payload_json is JSON text, listener_ids_json a JSON array of listener identifiers.
std::string event_script(std::string_view event, std::string_view payload_json,
                         std::string_view listener_ids_json);

}  // namespace velmar::host::bridge
