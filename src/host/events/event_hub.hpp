// Page events: listening, unlistening and sending events to the pages of every web view, for
// the "event" command group and for the shell's own window events.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/events/event_target.hpp"
#include "host/events/listener_registry.hpp"
#include "host/events/shell_events.hpp"
#include "lib/command_group.hpp"
#include "lib/result.hpp"

namespace velmar::host::events {

struct WebviewInfo {
  std::string label;
  std::string window_label;
};

// What events need of the platform layer.
class EventHost {
 public:
  virtual ~EventHost() = default;
  // The web views that exist now, with the labels of their windows.
  virtual std::vector<WebviewInfo> webviews() const = 0;
  // Hands the script to the event-loop thread for evaluation in the web view; callable from any
  // thread. False when no such web view exists.
  virtual bool evaluate_script(std::string_view webview_label, std::string script) = 0;
};

class EventHub {
 public:
  explicit EventHub(std::shared_ptr<EventHost> host);

  // Registers a listener of the page in `webview_label` and returns its identifier. The listen
  // script is handed to the engine first; the registry entry is recorded after that.
  Result<uint32_t> listen(std::string_view webview_label, std::string_view window_label,
                          std::string_view event, const EventTarget& target, uint32_t handler);
  Result<void> unlisten(std::string_view webview_label, std::string_view event, uint32_t id);
  // Sends the event to every listener it reaches (emit: target Any). Web views without such a
  // listener get no script.
  Result<void> emit_to(const EventTarget& target, std::string_view event,
                       const nlohmann::json& payload);
  Result<void> emit(std::string_view event, const nlohmann::json& payload) {
    return emit_to(EventTarget::any(), event, payload);
  }
  void emit(const ShellEvent& event) { (void)emit_to(event.target, event.name, event.payload); }

  // The close veto: whether the page in the window listens for "halvo://close-requested".
  bool window_listens_for_close(std::string_view window_label) const;
  // Forgets the listeners of a destroyed web view.
  void webview_destroyed(std::string_view webview_label);

  const ListenerRegistry& registry() const { return registry_; }

 private:
  std::shared_ptr<EventHost> host_;
  ListenerRegistry registry_;
};

// The shell's "event" command group: listen, unlisten, emit and emit_to.
class EventGroup final : public CommandGroup {
 public:
  explicit EventGroup(std::shared_ptr<EventHub> hub);
  std::string_view name() const override { return "event"; }
  bool handle(Invocation& invocation) override;

 private:
  std::shared_ptr<EventHub> hub_;
};

}  // namespace velmar::host::events
