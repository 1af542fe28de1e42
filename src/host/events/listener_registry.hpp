// Which events the pages listen to, per web view, with listener identifiers from one counter.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "host/events/event_target.hpp"

namespace velmar::host::events {

struct Listener {
  std::string event;
  EventTarget target;
  uint32_t id = 0;
  uint32_t handler = 0;      // the page's callback identifier
  std::string window_label;  // the window that hosted the web view at registration
};

// Shared by every web view of the run; thread-safe.
class ListenerRegistry {
 public:
  // The next listener identifier: 1, 2, 3, ... (atomic; wraps at 2^32).
  uint32_t next_id();

  void add(std::string webview_label, Listener listener);
  // Removes the listener with that event and identifier from the web view; false when none.
  bool remove(std::string_view webview_label, std::string_view event, uint32_t id);
  // Forgets every listener of a destroyed web view.
  void drop_webview(std::string_view webview_label);

  // The identifiers, in registration order, of the web view's listeners for `event` that an
  // event sent to `sent_to` reaches (see event_reaches).
  std::vector<uint32_t> reached(std::string_view webview_label, std::string_view window_label,
                                std::string_view event, const EventTarget& sent_to) const;
  // Whether a page in the window listens for `event` sent to the window.
  bool window_listens(std::string_view window_label, std::string_view event) const;

  std::vector<Listener> listeners(std::string_view webview_label) const;

 private:
  std::atomic<uint32_t> last_id_{0};
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<Listener>, std::less<>> by_webview_;
};

}  // namespace velmar::host::events
