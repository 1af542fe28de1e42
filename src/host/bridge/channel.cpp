/*
 * Turns host replies and channel messages into page scripts. Small bodies go inline in a
 * runCallback script; larger ones are parked in the shared ChannelDataQueue, and the page is told
 * to fetch them by data identifier. A Channel is a handle to shared State, so all copies send
 * under one callback id with one message counter.
 */
#include "host/bridge/channel.hpp"

#include <utility>

#include "host/bridge/host_scripts.hpp"
#include "host/bridge/text.hpp"

namespace velmar::host {

using namespace bridge;

void send_through_reply_channel(uint32_t callback_id, StoredBody body, const ScriptSink& evaluate,
                                ChannelDataQueue& queue) {
  // JSON of up to 8191 bytes is passed to the callback as script source, unchanged. Raw bytes
  // under 1024 become an ArrayBuffer literal.
  if (auto* json = std::get_if<JsonReply>(&body); json && json->json.size() <= kMaxDirectJson) {
    evaluate(callback_script(callback_id, json->json));
    return;
  }
  if (auto* raw = std::get_if<RawReply>(&body); raw && raw->bytes.size() < kMaxDirectRawExclusive) {
    evaluate(callback_script(callback_id, byte_buffer_value(raw->bytes)));
    return;
  }
  uint32_t data_id = queue.store(std::move(body));
  evaluate(reply_fetch_script(callback_id, data_id));
}

struct Channel::State {
  uint32_t id;
  ScriptSink evaluate;
  std::shared_ptr<ChannelDataQueue> queue;
  // This is the next message index, so at end() it equals the number of messages sent. For
  // example, three sends carry indices 0, 1 and 2, and the end message carries index 3.
  std::atomic<uint32_t> counter{0};
  std::atomic<bool> closed{false};

  void end() {
    // exchange lets only the first caller send the end message, whether that is close() or the
    // destructor of the last copy.
    if (closed.exchange(true)) return;
    evaluate(callback_script(id, channel_end_value(counter.load())));
  }
  ~State() { end(); }
};

Channel::Channel(uint32_t id, ScriptSink evaluate, std::shared_ptr<ChannelDataQueue> queue)
    : state_(std::make_shared<State>()) {
  state_->id = id;
  state_->evaluate = std::move(evaluate);
  state_->queue = std::move(queue);
}

Result<Channel> Channel::from_argument(const nlohmann::json& value, ScriptSink evaluate,
                                       std::shared_ptr<ChannelDataQueue> queue) {
  static constexpr std::string_view kPrefix = "__CHANNEL__:";
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (std::string_view(text).starts_with(kPrefix)) {
      // "__CHANNEL__:42" gives channel 42. Any other value, including a non-string, falls through
      // to the error.
      if (auto id = parse_decimal_u32(std::string_view(text).substr(kPrefix.size()))) {
        return Channel(*id, std::move(evaluate), std::move(queue));
      }
    }
  }
  // A non-string value is shown as compact JSON, with invalid UTF-8 replaced rather than throwing.
  std::string shown = value.is_string()
                          ? value.get<std::string>()
                          : value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return make_error("invalid channel value `" + shown +
                    "`, expected a string in the `__CHANNEL__:ID` format");
}

uint32_t Channel::id() const {
  return state_->id;
}

bool Channel::send(StoredBody body) const {
  State& s = *state_;
  if (s.closed.load()) return false;
  // The index is taken before the delivery path is chosen, so inline and fetched messages share
  // one numbering.
  uint32_t index = s.counter.fetch_add(1);
  if (auto* json = std::get_if<JsonReply>(&body); json && json->json.size() <= kMaxDirectJson) {
    s.evaluate(callback_script(s.id, channel_json_message_value(json->json, index)));
    return true;
  }
  if (auto* raw = std::get_if<RawReply>(&body); raw && raw->bytes.size() < kMaxDirectRawExclusive) {
    s.evaluate(callback_script(s.id, channel_raw_message_value(raw->bytes, index)));
    return true;
  }
  uint32_t data_id = s.queue->store(std::move(body));
  s.evaluate(channel_fetch_script(s.id, data_id, index));
  return true;
}

void Channel::close() const {
  state_->end();
}

}  // namespace velmar::host
