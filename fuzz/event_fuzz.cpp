// Page events: the "event" command group's arguments as a page sends them (event names, targets,
// handler and listener identifiers, payloads), through the hub to the scripts that reach pages.
// Input: the command ("listen", "unlisten", "emit", "emit_to") on the first line, then its JSON
// arguments.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "host/events/event_hub.hpp"
#include "host/events/event_name.hpp"

using namespace velmar;
using namespace velmar::host;
using namespace velmar::host::events;
using nlohmann::json;

namespace {

class RecordingHost final : public EventHost {
 public:
  std::vector<WebviewInfo> webviews() const override { return {{"main", "main"}, {"side", "tools"}}; }
  bool evaluate_script(std::string_view webview_label, std::string script) override {
    if (webview_label != "main" && webview_label != "side") return false;
    scripts.push_back(std::move(script));
    return true;
  }
  std::vector<std::string> scripts;
};

std::optional<BridgeReply> run(EventGroup& group, std::string cmd, RequestBody body) {
  std::optional<BridgeReply> reply;
  int replies = 0;
  Invocation invocation;
  invocation.request.cmd = std::move(cmd);
  invocation.request.body = std::move(body);
  invocation.webview_label = "main";
  invocation.window_label = "main";
  invocation.reply = Replier([&](BridgeReply r) {
    ++replies;
    reply = std::move(r);
  });
  if (group.handle(invocation)) FUZZ_CHECK(replies == 1);
  else FUZZ_CHECK(replies == 0);
  return reply;
}

bool ok(const std::optional<BridgeReply>& reply) {
  return reply && std::holds_alternative<JsonReply>(*reply);
}

void check_target(const json& value) {
  const Result<EventTarget> target = EventTarget::from_json(value);
  if (!target) return;
  const Result<EventTarget> again = EventTarget::from_json(target->to_json());
  FUZZ_CHECK(again && *again == *target);
  if (target->has_label()) FUZZ_CHECK(value.at("label") == target->label);
  // Every listener hears a plain emit, and a target reaches its own kind of listener.
  FUZZ_CHECK(event_reaches(EventTarget::any(), *target, "main", "main"));
  FUZZ_CHECK(event_reaches(*target, *target, "x", "y"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz::as_text(data, size);
  const std::string cmd(fuzz::take_line(text));
  const json args = json::parse(text, nullptr, false);
  if (args.is_discarded()) return 0;

  std::optional<std::string> event;
  if (args.is_object()) {
    if (auto it = args.find("event"); it != args.end() && it->is_string()) {
      event = it->get<std::string>();
      const bool valid = is_valid_event_name(*event);
      FUZZ_CHECK(valid == check_event_name(*event).ok());
    }
    if (auto it = args.find("target"); it != args.end()) check_target(*it);
  }

  auto host = std::make_shared<RecordingHost>();
  auto hub = std::make_shared<EventHub>(host);
  EventGroup group(hub);
  // A listener of every event in the main web view, and one of "ready" in the side one.
  FUZZ_CHECK(ok(run(group, "listen", json{{"event", "ready"}, {"target", {{"kind", "Any"}}},
                                          {"handler", 1}})));
  FUZZ_CHECK(hub->listen("side", "tools", "ready", EventTarget::any(), 2).ok());
  host->scripts.clear();

  const std::optional<BridgeReply> reply = run(group, cmd, args);
  // A command that names an event succeeds only for a valid name.
  if (ok(reply) && cmd != "unlisten" && event) FUZZ_CHECK(is_valid_event_name(*event));
  if (ok(reply) && cmd == "listen") {
    const json id = json::parse(std::get<JsonReply>(*reply).json);
    FUZZ_CHECK(id.is_number_unsigned());
  }

  // Whatever the page sent, the scripts handed to the engine are well-formed UTF-8.
  for (const std::string& script : host->scripts) FUZZ_CHECK(fuzz::is_utf8(script));
  return 0;
}
