// Stand-ins for the page bridge's HTTP record and text helpers, with the same names and shapes,
// used until the bridge is merged; they go away then.
#pragma once

#include <string>
#include <string_view>

#include "host/bridge_types.hpp"

namespace velmar::host {

struct HttpResponse {
  int status = 200;
  std::string reason;  // the status code's standard reason phrase
  HeaderList headers;
  Bytes body;
};

std::string_view reason_phrase(int status);
HttpResponse make_response(int status, Bytes body = {});
HttpResponse text_response(int status, std::string_view text, std::string_view content_type);

}  // namespace velmar::host

namespace velmar::host::bridge {

// Decodes %XX escapes; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);
// Replaces every ill-formed UTF-8 sequence by U+FFFD (one per maximal ill-formed subpart).
std::string utf8_lossy(std::string_view bytes);
// Backslash before backslash and single quote; line feed and carriage return as \n and \r.
std::string escape_single_quoted(std::string_view text);
// The event delivery script.
std::string event_script(std::string_view event, std::string_view payload_json,
                         std::string_view listener_ids_json);

}  // namespace velmar::host::bridge
