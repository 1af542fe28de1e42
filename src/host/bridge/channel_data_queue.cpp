/*
 * Identifiers come from one process-wide atomic counter, drawn outside the lock. The mutex guards
 * only the map, and take() removes what it returns.
 */
#include "host/bridge/channel_data_queue.hpp"

#include <atomic>
#include <utility>

namespace velmar::host {

namespace {
std::atomic<uint32_t> g_next_data_id{0};
}

uint32_t next_channel_data_id() {
  return g_next_data_id.fetch_add(1, std::memory_order_relaxed);
}

uint32_t ChannelDataQueue::store(StoredBody body) {
  uint32_t id = next_channel_data_id();
  std::lock_guard lock(mutex_);
  // Once the counter wraps, a reused identifier replaces any entry still waiting under it.
  entries_.insert_or_assign(id, std::move(body));
  return id;
}

std::optional<StoredBody> ChannelDataQueue::take(uint32_t data_id) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(data_id);
  if (it == entries_.end()) return std::nullopt;
  StoredBody body = std::move(it->second);
  entries_.erase(it);
  return body;
}

size_t ChannelDataQueue::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace velmar::host
