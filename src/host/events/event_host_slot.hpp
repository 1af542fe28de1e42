// An EventHost that forwards to one bound later: the event hub exists from the shell's build,
// before the engine layer that reaches the pages does.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/events/event_hub.hpp"

namespace velmar::host::events {

class EventHostSlot final : public EventHost {
 public:
  void bind(std::shared_ptr<EventHost> target) {
    std::lock_guard lock(mutex_);
    target_ = std::move(target);
  }
  std::vector<WebviewInfo> webviews() const override {
    auto t = target();
    return t ? t->webviews() : std::vector<WebviewInfo>{};
  }
  bool evaluate_script(std::string_view webview_label, std::string script) override {
    auto t = target();
    return t && t->evaluate_script(webview_label, std::move(script));
  }

 private:
  std::shared_ptr<EventHost> target() const {
    std::lock_guard lock(mutex_);
    return target_;
  }
  mutable std::mutex mutex_;
  std::shared_ptr<EventHost> target_;
};

}  // namespace velmar::host::events
