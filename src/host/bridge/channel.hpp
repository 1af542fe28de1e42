// Host-to-page delivery of replies and streamed channel messages.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "host/bridge/channel_data_queue.hpp"
#include "host/bridge_types.hpp"
#include "lib/result.hpp"

namespace velmar::host {

// Evaluates a script in one web view. Callable from any thread; the engine layer hands the
// evaluation to the event-loop thread, and drops it when the web view is gone.
using ScriptSink = std::function<void(std::string script)>;

// Delivers one success reply to the page callback `callback_id`: small bodies directly by a
// callback script, large ones through the queue and the reply fetch script.
void send_through_reply_channel(uint32_t callback_id, StoredBody body, const ScriptSink& evaluate,
                                ChannelDataQueue& queue);

// A sender bound to one web view and one page callback (the channel identifier). Copies share
// the channel; when the last copy goes, or at close(), the page gets the end message, once.
class Channel {
 public:
  Channel(uint32_t id, ScriptSink evaluate, std::shared_ptr<ChannelDataQueue> queue);

  // Reads a command argument of the form "__CHANNEL__:<decimal id>".
  static Result<Channel> from_argument(const nlohmann::json& value, ScriptSink evaluate,
                                       std::shared_ptr<ChannelDataQueue> queue);

  uint32_t id() const;
  // Sends one message with the next index. After close() nothing is sent and false comes back.
  bool send(StoredBody body) const;
  bool send_json(std::string json) const { return send(JsonReply{std::move(json)}); }
  bool send_raw(Bytes bytes) const { return send(RawReply{std::move(bytes)}); }
  // Sends the end message now (once); later sends do nothing.
  void close() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace velmar::host
