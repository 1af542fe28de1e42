// Command admission against the compiled-in permission table: the command string a page sends
// split into group and command, the grants it has for its origin and labels, and the whole
// admission of a request (invoke key, refusal texts, dispatch, the bridge's channel fetch).
// Input lines: command, origin address, web view label, window label, invoke key,
// "Halvo-Channel-Id" header value.
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "access/admission.hpp"
#include "config/permission_table.hpp"
#include "fuzz_support.hpp"
#include "host/bridge/channel_data_queue.hpp"
#include "host/bridge/channel_group.hpp"
#include "lib/glob.hpp"

using namespace velmar;
using namespace velmar::access;
using velmar::fuzz::take_line;

namespace {

constexpr std::string_view kKey = "Q3r!x8Lm.Vb2#pZk9wYt";

// Takes every command of the group it is registered as and records it.
class RecordingGroup final : public CommandGroup {
 public:
  explicit RecordingGroup(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  bool handle(Invocation& invocation) override {
    seen = invocation.request.cmd;
    grants = invocation.admitted.size();
    invocation.reply(host::JsonReply{"null"});
    return true;
  }
  std::optional<std::string> seen;
  size_t grants = 0;

 private:
  std::string name_;
};

struct World {
  config::PermissionTable table = config::build_permission_table();
  std::mutex table_mutex;
};

World& world() {
  static World w;
  return w;
}

void check_split(std::string_view cmd, const CommandParts& parts) {
  if (!cmd.starts_with("plugin:")) {
    FUZZ_CHECK(!parts.is_group_command && parts.group.empty() && parts.command.empty());
    return;
  }
  FUZZ_CHECK(parts.is_group_command);
  FUZZ_CHECK(parts.group.find('|') == std::string::npos);
  FUZZ_CHECK(parts.command.find('|') == std::string::npos);
  const std::string group_part = "plugin:" + parts.group;
  FUZZ_CHECK(cmd.starts_with(group_part));
  if (cmd.size() == group_part.size()) {
    FUZZ_CHECK(parts.command.empty());
  } else {
    // The pieces reassemble into the command up to any second "|".
    const std::string whole = group_part + "|" + parts.command;
    FUZZ_CHECK(cmd.starts_with(whole));
    FUZZ_CHECK(cmd.size() == whole.size() || cmd[whole.size()] == '|');
  }
}

void check_grants(const config::PermissionTable& table, std::string_view cmd,
                  const RequestOrigin& origin, std::string_view webview,
                  std::string_view window, const std::vector<config::CommandGrant>& admitted) {
  bool denied = false;
  if (const auto* deny = table.find_denied(cmd)) {
    for (const auto& grant : *deny) denied |= context_matches(grant.context, origin);
  }
  if (denied) FUZZ_CHECK(admitted.empty());
  const auto* allow = table.find_allowed(cmd);
  if (!allow) FUZZ_CHECK(admitted.empty());
  for (const config::CommandGrant& grant : admitted) {
    FUZZ_CHECK(std::find(allow->begin(), allow->end(), grant) != allow->end());
    FUZZ_CHECK(context_matches(grant.context, origin));
    bool label_matches = false;
    for (const auto& p : grant.webview_patterns) label_matches |= glob_match(p, webview);
    for (const auto& p : grant.window_patterns) label_matches |= glob_match(p, window);
    FUZZ_CHECK(label_matches);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz::as_text(data, size);
  const std::string cmd(take_line(text));
  const std::string_view origin_text = take_line(text);
  const std::string webview(take_line(text));
  const std::string window(take_line(text));
  const std::string key(take_line(text));
  const std::string channel_id(take_line(text));

  const CommandParts parts = split_command(cmd);
  check_split(cmd, parts);

  // Labels against themselves as patterns, and the catch-all.
  FUZZ_CHECK(glob_match("*", webview));
  if (webview.find_first_of("*?[") == std::string::npos) FUZZ_CHECK(glob_match(webview, webview));

  Result<Url> url = Url::parse(origin_text);
  if (!url) url = Url::parse("https://elsewhere.example");
  const RequestOrigin origin = classify_origin(*url);

  World& w = world();
  const std::vector<config::CommandGrant> admitted =
      admitted_grants(w.table, cmd, origin, webview, window);
  check_grants(w.table, cmd, origin, webview, window, admitted);

  // The whole admission, with the group the command names (unless it is the bridge's own).
  CommandGroupRegistry groups;
  auto queue = std::make_shared<host::ChannelDataQueue>();
  const uint32_t stored = queue->store(host::JsonReply{"[1]"});
  groups.add(std::make_unique<host::ChannelFetchGroup>(queue));
  RecordingGroup* recorder = nullptr;
  if (parts.is_group_command && parts.group != "__HALVO_CHANNEL__" && parts.group != "unknown") {
    auto group = std::make_unique<RecordingGroup>(parts.group);
    recorder = group.get();
    groups.add(std::move(group));
  }
  std::ostringstream diagnostics;
  Admission admission(std::string(kKey), w.table, w.table_mutex, groups);
  admission.set_diagnostics(diagnostics);

  host::BridgeRequest request;
  request.cmd = cmd;
  request.url = *url;
  request.invoke_key = key;
  request.headers = {{"Halvo-Channel-Id", channel_id}};
  int replies = 0;
  std::optional<host::BridgeReply> reply;
  admission.admit(std::move(request), webview, window, host::Replier([&](host::BridgeReply r) {
                    ++replies;
                    reply = std::move(r);
                  }));

  if (key != kKey) {
    // Dropped without an answer, and said so.
    FUZZ_CHECK(replies == 0 && !diagnostics.str().empty());
    return 0;
  }
  FUZZ_CHECK(replies == 1);
  const bool is_fetch = cmd == kFetchCommand;
  if (parts.is_group_command && !is_fetch && admitted.empty()) {
    FUZZ_CHECK(std::holds_alternative<host::ErrorReply>(*reply));
    FUZZ_CHECK(std::get<host::ErrorReply>(*reply).value == "Command " + cmd + " not allowed by ACL");
    FUZZ_CHECK(!recorder || !recorder->seen);
  } else if (recorder) {
    FUZZ_CHECK(recorder->seen == parts.command && recorder->grants == admitted.size());
  } else if (is_fetch) {
    // The stored body comes back once, for its own identifier only.
    const bool hit = channel_id == std::to_string(stored) || channel_id == "+" + std::to_string(stored);
    if (hit) FUZZ_CHECK(std::holds_alternative<host::JsonReply>(*reply));
    if (std::holds_alternative<host::JsonReply>(*reply)) {
      FUZZ_CHECK(std::get<host::JsonReply>(*reply).json == "[1]");
      FUZZ_CHECK(!queue->take(stored));
    }
  } else {
    FUZZ_CHECK(std::holds_alternative<host::ErrorReply>(*reply));
  }
  return 0;
}
