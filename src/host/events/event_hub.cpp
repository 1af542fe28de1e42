/*
 * Runs the "event" command group: it parses each command's JSON arguments, checks event names, and
 * forwards to EventHub. EventHub combines the listener registry with an EventHost that lists web
 * views and evaluates scripts in them. Listening sends a registration script to the page before
 * recording the listener. Emitting asks the registry which listener identifiers each current web
 * view holds for the event, then sends one delivery script per web view that has any.
 */
#include "host/events/event_hub.hpp"

#include <optional>
#include <utility>
#include <variant>

#include "host/events/event_name.hpp"
#include "host/events/event_scripts.hpp"

namespace velmar::host::events {

namespace {

constexpr std::string_view kCloseRequested = "halvo://close-requested";

// Reads the arguments of one command; every failure names the key and the command.
class Args {
 public:
  // A body that is not a JSON object leaves object_ null, so every later field read fails with
  // "expected an object of arguments".
  Args(const RequestBody& body, std::string_view command) : command_(command) {
    if (const auto* json = std::get_if<nlohmann::json>(&body); json && json->is_object())
      object_ = json;
  }

  Result<const nlohmann::json*> field(std::string_view key, bool required = true) const {
    if (!object_) return fail(key, "expected an object of arguments");
    const auto it = object_->find(key);
    if (it == object_->end()) {
      // Optional keys report absence as a null pointer rather than an error.
      if (!required) return static_cast<const nlohmann::json*>(nullptr);
      return fail(key, "missing required key " + std::string(key));
    }
    return &*it;
  }

  Result<std::string> text(std::string_view key) const {
    Result<const nlohmann::json*> value = field(key);
    if (!value) return value.error();
    if (!(*value)->is_string()) return fail(key, "expected a string");
    return (*value)->get<std::string>();
  }

  Result<uint32_t> number(std::string_view key) const {
    Result<const nlohmann::json*> value = field(key);
    if (!value) return value.error();
    const nlohmann::json& v = **value;
    // Floats, strings and out-of-range integers all fail. For example, 7 passes, -1 fails, and
    // 4294967296 fails because it exceeds UINT32_MAX.
    const bool in_range = v.is_number_unsigned() ? v.get<uint64_t>() <= UINT32_MAX
                          : v.is_number_integer()
                              ? v.get<int64_t>() >= 0 && v.get<int64_t>() <= int64_t{UINT32_MAX}
                              : false;
    if (!in_range) return fail(key, "expected an unsigned 32-bit integer");
    return static_cast<uint32_t>(v.get<uint64_t>());
  }

  Result<EventTarget> target(std::string_view key) const {
    Result<const nlohmann::json*> value = field(key);
    if (!value) return value.error();
    Result<EventTarget> target = EventTarget::from_json(**value);
    // The target's own message is wrapped so it also names the key and the command.
    if (!target) return fail(key, target.error().message);
    return target;
  }

  nlohmann::json payload() const {
    Result<const nlohmann::json*> value = field("payload", false);
    // A missing payload becomes JSON null.
    return value && *value ? **value : nlohmann::json(nullptr);
  }

 private:
  Error fail(std::string_view key, const std::string& detail) const {
    return make_error("invalid args `" + std::string(key) + "` for command `" +
                      std::string(command_) + "`: " + detail);
  }

  std::string_view command_;
  const nlohmann::json* object_ = nullptr;
};

// The event name, read and checked.
Result<std::string> event_name(const Args& args) {
  Result<std::string> name = args.text("event");
  if (!name) return name;
  if (Result<void> checked = check_event_name(*name); !checked) return checked.error();
  return name;
}

BridgeReply to_reply(const Result<void>& result) {
  if (!result) return error_text(result.error().message);
  // A successful command replies with the JSON text "null".
  return JsonReply{"null"};
}

}  // namespace

EventHub::EventHub(std::shared_ptr<EventHost> host) : host_(std::move(host)) {}

Result<uint32_t> EventHub::listen(std::string_view webview_label, std::string_view window_label,
                                  std::string_view event, const EventTarget& target,
                                  uint32_t handler) {
  if (Result<void> checked = check_event_name(event); !checked) return checked.error();
  // The identifier is taken before the script is built because the page registers the listener
  // under it.
  const uint32_t id = registry_.next_id();
  // The registry entry is written only after the host accepts the script, so a web view that is
  // not found leaves no entry.
  if (!host_->evaluate_script(webview_label, listen_script(event, id, target, handler)))
    return make_error("webview `" + std::string(webview_label) + "` not found");
  registry_.add(std::string(webview_label),
                Listener{std::string(event), target, id, handler, std::string(window_label)});
  return id;
}

Result<void> EventHub::unlisten(std::string_view webview_label, std::string_view event,
                                uint32_t id) {
  if (Result<void> checked = check_event_name(event); !checked) return checked;
  // Removing an identifier the web view never had still succeeds.
  registry_.remove(webview_label, event, id);
  return {};
}

Result<void> EventHub::emit_to(const EventTarget& target, std::string_view event,
                               const nlohmann::json& payload) {
  if (Result<void> checked = check_event_name(event); !checked) return checked;
  // The loop works on the host's current list of web views; the result of each evaluation is
  // ignored, so emit_to succeeds once the name passes.
  for (const WebviewInfo& webview : host_->webviews()) {
    const std::vector<uint32_t> ids =
        registry_.reached(webview.label, webview.window_label, event, target);
    if (!ids.empty()) host_->evaluate_script(webview.label, deliver_script(event, payload, ids));
  }
  return {};
}

bool EventHub::window_listens_for_close(std::string_view window_label) const {
  return registry_.window_listens(window_label, kCloseRequested);
}

void EventHub::webview_destroyed(std::string_view webview_label) {
  registry_.drop_webview(webview_label);
}

EventGroup::EventGroup(std::shared_ptr<EventHub> hub) : hub_(std::move(hub)) {}

bool EventGroup::handle(Invocation& invocation) {
  const std::string& command = invocation.request.cmd;
  const Args args(invocation.request.body, command);

  // All arguments are parsed first, and the first failure is reported in a fixed order: event,
  // then target, then handler.
  if (command == "listen") {
    Result<std::string> event = event_name(args);
    Result<EventTarget> target = args.target("target");
    Result<uint32_t> handler = args.number("handler");
    if (!event) {
      invocation.reply(error_text(event.error().message));
    } else if (!target) {
      invocation.reply(error_text(target.error().message));
    } else if (!handler) {
      invocation.reply(error_text(handler.error().message));
    } else {
      Result<uint32_t> id = hub_->listen(invocation.webview_label, invocation.window_label, *event,
                                         *target, *handler);
      if (id)
        invocation.reply(JsonReply{std::to_string(*id)});
      else
        invocation.reply(error_text(id.error().message));
    }
    return true;
  }
  if (command == "unlisten") {
    Result<std::string> event = event_name(args);
    Result<uint32_t> id = args.number("eventId");
    if (!event)
      invocation.reply(error_text(event.error().message));
    else if (!id)
      invocation.reply(error_text(id.error().message));
    else
      invocation.reply(to_reply(hub_->unlisten(invocation.webview_label, *event, *id)));
    return true;
  }
  if (command == "emit") {
    Result<std::string> event = event_name(args);
    invocation.reply(event ? to_reply(hub_->emit(*event, args.payload()))
                           : error_text(event.error().message));
    return true;
  }
  // Unlike listen, emit_to reports a bad target before a bad event name.
  if (command == "emit_to") {
    Result<EventTarget> target = args.target("target");
    Result<std::string> event = event_name(args);
    if (!target)
      invocation.reply(error_text(target.error().message));
    else if (!event)
      invocation.reply(error_text(event.error().message));
    else
      invocation.reply(to_reply(hub_->emit_to(*target, *event, args.payload())));
    return true;
  }
  // Returning false lets another group handle a command this group does not know.
  return false;
}

}  // namespace velmar::host::events
