/*
 * Keeps the pages' event listeners in a map from web-view label to a vector in registration order,
 * guarded by one mutex, while identifiers come from a separate atomic counter so next_id needs no
 * lock. A caller takes an id from next_id, then adds the listener; reached and window_listens
 * filter the stored listeners through event_reaches.
 */
#include "host/events/listener_registry.hpp"

#include <algorithm>
#include <utility>

namespace velmar::host::events {

uint32_t ListenerRegistry::next_id() {
  // fetch_add returns the old value, so the first call yields 1; relaxed order is enough because
  // no other data is published through the counter.
  return last_id_.fetch_add(1, std::memory_order_relaxed) + 1;
}

void ListenerRegistry::add(std::string webview_label, Listener listener) {
  std::lock_guard lock(mutex_);
  // operator[] creates the web view's vector when its first listener arrives.
  by_webview_[std::move(webview_label)].push_back(std::move(listener));
}

bool ListenerRegistry::remove(std::string_view webview_label, std::string_view event, uint32_t id) {
  std::lock_guard lock(mutex_);
  const auto it = by_webview_.find(webview_label);
  if (it == by_webview_.end()) return false;
  const size_t removed = std::erase_if(it->second, [&](const Listener& listener) {
    return listener.id == id && listener.event == event;
  });
  // An emptied vector is erased so the map keeps only web views that still have listeners.
  if (it->second.empty()) by_webview_.erase(it);
  return removed > 0;
}

void ListenerRegistry::drop_webview(std::string_view webview_label) {
  std::lock_guard lock(mutex_);
  const auto it = by_webview_.find(webview_label);
  if (it != by_webview_.end()) by_webview_.erase(it);
}

std::vector<uint32_t> ListenerRegistry::reached(std::string_view webview_label,
                                                std::string_view window_label,
                                                std::string_view event,
                                                const EventTarget& sent_to) const {
  std::vector<uint32_t> ids;
  std::lock_guard lock(mutex_);
  const auto it = by_webview_.find(webview_label);
  if (it == by_webview_.end()) return ids;
  for (const Listener& listener : it->second) {
    if (listener.event == event &&
        event_reaches(sent_to, listener.target, window_label, webview_label))
      ids.push_back(listener.id);
  }
  return ids;
}

bool ListenerRegistry::window_listens(std::string_view window_label, std::string_view event) const {
  const EventTarget sent_to = EventTarget::window(std::string(window_label));
  std::lock_guard lock(mutex_);
  for (const auto& [webview_label, listeners] : by_webview_) {
    for (const Listener& listener : listeners) {
      // Filters by the window recorded at registration, not by the window that hosts the web view
      // now.
      if (listener.window_label == window_label && listener.event == event &&
          event_reaches(sent_to, listener.target, window_label, webview_label))
        return true;
    }
  }
  return false;
}

std::vector<Listener> ListenerRegistry::listeners(std::string_view webview_label) const {
  std::lock_guard lock(mutex_);
  const auto it = by_webview_.find(webview_label);
  // Returns a copy so the caller can read it after the lock is released.
  return it == by_webview_.end() ? std::vector<Listener>{} : it->second;
}

}  // namespace velmar::host::events
