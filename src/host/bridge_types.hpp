// One page-to-host request, its answer, and the one-shot replier that carries the answer back
// over the transport the request came on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/url.hpp"

namespace velmar::host {

using Bytes = std::vector<uint8_t>;
using RequestBody = std::variant<nlohmann::json, Bytes>;

// Header names compare case-insensitively; values are kept as sent.
using HeaderList = std::vector<std::pair<std::string, std::string>>;
std::optional<std::string_view> find_header(const HeaderList& headers, std::string_view name);

struct BridgeRequest {
  std::string cmd;
  uint32_t callback = 0;
  uint32_t error = 0;
  RequestBody body;
  HeaderList headers;
  Url url;  // where the request comes from (Origin header, or the posting document's address)
  std::string invoke_key;
};

struct JsonReply {
  std::string json;  // JSON text
};
struct RawReply {
  Bytes bytes;
};
struct ErrorReply {
  nlohmann::json value;  // refusals are JSON strings
};
using BridgeReply = std::variant<JsonReply, RawReply, ErrorReply>;

inline BridgeReply error_text(std::string text) { return ErrorReply{nlohmann::json(std::move(text))}; }

// Carries exactly one reply back; callable from any thread, at most once. Later calls and a
// replier dropped without a call do nothing.
class Replier {
 public:
  using Fn = std::function<void(BridgeReply)>;
  Replier() = default;
  explicit Replier(Fn fn) : state_(std::make_shared<State>()) { state_->fn = std::move(fn); }

  void operator()(BridgeReply reply) const {
    if (!state_) return;
    Fn fn;
    {
      std::lock_guard lock(state_->mutex);
      fn = std::exchange(state_->fn, nullptr);
    }
    if (fn) fn(std::move(reply));
  }
  explicit operator bool() const { return state_ != nullptr; }

 private:
  struct State {
    std::mutex mutex;
    Fn fn;
  };
  std::shared_ptr<State> state_;
};

}  // namespace velmar::host
