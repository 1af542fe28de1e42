// Large replies and channel messages waiting for the page to fetch them, by data identifier.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <variant>

#include "host/bridge_types.hpp"

namespace velmar::host {

// A stored body: JSON text or raw bytes.
using StoredBody = std::variant<JsonReply, RawReply>;

// One per run, shared by every web view. Thread-safe.
class ChannelDataQueue {
 public:
  // Stores the body under a fresh data identifier and returns the identifier.
  uint32_t store(StoredBody body);
  // Removes and returns the entry, if any: each entry is handed out at most once.
  std::optional<StoredBody> take(uint32_t data_id);
  // The number of entries waiting to be fetched.
  size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::map<uint32_t, StoredBody> entries_;
};

// The next data identifier of the process: 0, 1, 2, ... wrapping at 2^32.
uint32_t next_channel_data_id();

}  // namespace velmar::host
