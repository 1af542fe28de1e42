// The host side of the posted-message transport: message text in, replies out as scripts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/bridge/channel.hpp"
#include "host/bridge/ipc_scheme.hpp"
#include "host/bridge_types.hpp"
#include "lib/result.hpp"
#include "lib/url.hpp"

namespace velmar::host {

struct PostedMessage {
  std::string cmd;
  uint32_t callback = 0;
  uint32_t error = 0;
  nlohmann::json payload;
  HeaderList headers;  // options.headers
  bool custom_protocol_ipc_blocked = false;
  std::string invoke_key;
};

// Reads the JSON message a page posts; the error text describes what is wrong with it.
Result<PostedMessage> parse_posted_message(std::string_view text);

// Turns a command's reply into the scripts that deliver it to the page that posted the message.
// `evaluate` and `queue` must stay usable for as long as the replier may be called.
Replier posted_message_replier(const PostedMessage& message, ScriptSink evaluate,
                               std::shared_ptr<ChannelDataQueue> queue);

// Handles one posted message (a string) from the document at `document_url`: an unreadable one
// gets "console.error(...)" in the page; a readable one goes to admission with its replier.
void handle_posted_message(std::string_view text, const Url& document_url, const Admission& admit,
                           ScriptSink evaluate, std::shared_ptr<ChannelDataQueue> queue);

}  // namespace velmar::host
