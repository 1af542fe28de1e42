/*
 * Reads the JSON messages a page posts, answers them with scripts, and hands them to admission as
 * bridge requests. handle_posted_message parses the text and builds the replier while the message
 * is still whole. It then moves the fields into a BridgeRequest stamped with the document's
 * address. The replier sends errors and scalar replies directly as callback scripts. Structured
 * JSON and raw bytes go through the reply channel and its shared queue, unless streaming is ruled
 * out for the message.
 */
#include "host/bridge/posted_message.hpp"

#include <limits>
#include <utility>

#include "host/bridge/host_scripts.hpp"

namespace velmar::host {

using namespace bridge;
using nlohmann::json;

namespace {

// Only JSON unsigned integers up to 4294967295 pass. Negative numbers, fractions and numeric
// strings such as "5" are refused.
Result<uint32_t> read_identifier(const json& message, const char* name) {
  auto it = message.find(name);
  if (it == message.end()) return make_error(std::string("missing field `") + name + "`");
  if (!it->is_number_unsigned() || it->get<uint64_t>() > std::numeric_limits<uint32_t>::max()) {
    return make_error(std::string("invalid value for `") + name +
                      "`: expected an unsigned 32-bit integer");
  }
  return static_cast<uint32_t>(it->get<uint64_t>());
}

Result<std::string> read_string(const json& message, const char* name) {
  auto it = message.find(name);
  if (it == message.end()) return make_error(std::string("missing field `") + name + "`");
  if (!it->is_string()) {
    return make_error(std::string("invalid type for `") + name + "`: expected a string");
  }
  return it->get<std::string>();
}

// A missing or null `options`, and a null field inside it, leave the defaults in place.
Result<void> read_options(const json& message, PostedMessage& out) {
  auto options = message.find("options");
  if (options == message.end() || options->is_null()) return {};
  if (!options->is_object()) return make_error("invalid type for `options`: expected an object");

  if (auto headers = options->find("headers"); headers != options->end() && !headers->is_null()) {
    if (!headers->is_object()) {
      return make_error("invalid type for `options.headers`: expected an object");
    }
    // Headers come out in the iteration order of the parsed object, which is sorted by name for
    // the default json type.
    for (const auto& [name, value] : headers->items()) {
      if (!value.is_string()) {
        return make_error("invalid value for header `" + name + "`: expected a string");
      }
      out.headers.emplace_back(name, value.get<std::string>());
    }
  }
  if (auto blocked = options->find("customProtocolIpcBlocked");
      blocked != options->end() && !blocked->is_null()) {
    if (!blocked->is_boolean()) {
      return make_error("invalid type for `options.customProtocolIpcBlocked`: expected a boolean");
    }
    out.custom_protocol_ipc_blocked = blocked->get<bool>();
  }
  return {};
}

std::string dump_json(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

// Fields are checked in this order: cmd, callback, error, payload, options, invoke key. The first
// failure is returned, and unknown fields are ignored.
Result<PostedMessage> parse_posted_message(std::string_view text) {
  json message;
  try {
    message = json::parse(text);
  } catch (const json::exception& e) {
    return make_error(e.what());
  }
  if (!message.is_object()) return make_error("invalid type: expected a JSON object");

  PostedMessage out;
  auto cmd = read_string(message, "cmd");
  if (!cmd) return cmd.error();
  out.cmd = std::move(*cmd);
  auto callback = read_identifier(message, "callback");
  if (!callback) return callback.error();
  out.callback = *callback;
  auto error = read_identifier(message, "error");
  if (!error) return error.error();
  out.error = *error;
  auto payload = message.find("payload");
  if (payload == message.end()) return make_error("missing field `payload`");
  // Any JSON value, null included, is accepted; only a missing field fails.
  out.payload = std::move(*payload);
  if (auto r = read_options(message, out); !r) return r.error();
  auto key = read_string(message, "__HALVO_INVOKE_KEY__");
  if (!key) return key.error();
  out.invoke_key = std::move(*key);
  return out;
}

Replier posted_message_replier(const PostedMessage& message, ScriptSink evaluate,
                               std::shared_ptr<ChannelDataQueue> queue) {
  // Streaming is never used for the fetch command itself, nor when the page reports that
  // custom-protocol IPC is blocked.
  const bool may_stream = !message.custom_protocol_ipc_blocked && message.cmd != kFetchCommand;
  return Replier([may_stream, success = message.callback, failure = message.error,
                  evaluate = std::move(evaluate), queue = std::move(queue)](BridgeReply reply) {
    if (auto* error = std::get_if<ErrorReply>(&reply)) {
      // Errors always go straight to the failure callback, whatever may_stream says.
      evaluate(json_callback_script(failure, dump_json(error->value)));
    } else if (auto* json = std::get_if<JsonReply>(&reply)) {
      const std::string& text = json->json;
      // Only JSON text starting with '{' or '[' may stream: with streaming allowed, "[1,2]" uses
      // the channel while "42" goes directly into the callback script.
      bool structured = !text.empty() && (text.front() == '{' || text.front() == '[');
      if (may_stream && structured) {
        send_through_reply_channel(success, std::move(*json), evaluate, *queue);
      } else {
        evaluate(json_callback_script(success, text));
      }
    } else {
      auto& raw = std::get<RawReply>(reply);
      if (may_stream) {
        send_through_reply_channel(success, std::move(raw), evaluate, *queue);
      } else {
        // Without streaming, raw bytes are sent to the success callback as a JSON byte array.
        evaluate(json_callback_script(success, byte_array_json(raw.bytes)));
      }
    }
  });
}

void handle_posted_message(std::string_view text, const Url& document_url, const Admission& admit,
                           ScriptSink evaluate, std::shared_ptr<ChannelDataQueue> queue) {
  auto message = parse_posted_message(text);
  if (!message) {
    evaluate(console_error_script("JSON error: " + message.error().message));
    return;
  }
  // The replier is built before cmd and the other fields are moved out below, because it reads cmd
  // and copies the identifiers.
  Replier replier = posted_message_replier(*message, std::move(evaluate), std::move(queue));
  BridgeRequest request;
  request.cmd = std::move(message->cmd);
  request.callback = message->callback;
  request.error = message->error;
  request.body = std::move(message->payload);
  request.headers = std::move(message->headers);
  // The origin is the posting document's address; nothing in the message can set it.
  request.url = document_url;
  request.invoke_key = std::move(message->invoke_key);
  admit(std::move(request), std::move(replier));
}

}  // namespace velmar::host
