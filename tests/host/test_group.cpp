/*
 * Implements the "test" group's commands and the grants that let pages reach them. handle
 * dispatches on the command name and returns false for names it does not know, leaving the answer
 * to its caller; for each known name it replies through the invocation's replier before returning
 * true. large either replies with raw pattern bytes or, given a channel argument, pushes them
 * through a Channel. That Channel sends scripts to the requesting page through the shared
 * EventHost and data through the shared queue. with_test_grants copies a table and only adds
 * entries.
 */
#include "test_group.hpp"

#include <string>
#include <utility>

#include "host/bridge/channel.hpp"

namespace velmar::testhost {

namespace {

// size 0 gives an empty buffer; byte i is large_byte(i), e.g. byte 1 is (31 + 7) % 251 = 38.
host::Bytes pattern_bytes(uint32_t size) {
  host::Bytes bytes(size);
  for (uint32_t i = 0; i < size; ++i) bytes[i] = large_byte(i);
  return bytes;
}

// Null when the body holds raw bytes instead of JSON.
const nlohmann::json* json_body(const Invocation& invocation) {
  return std::get_if<nlohmann::json>(&invocation.request.body);
}

}  // namespace

TestGroup::TestGroup(std::shared_ptr<host::ChannelDataQueue> queue,
                     std::shared_ptr<host::events::EventHost> pages)
    : queue_(std::move(queue)), pages_(std::move(pages)) {}

bool TestGroup::handle(Invocation& invocation) {
  const std::string& cmd = invocation.request.cmd;
  if (cmd == "echo") {
    if (const auto* json = json_body(invocation)) {
      invocation.reply(host::JsonReply{json->dump()});
    } else {
      // A body that is not JSON is taken to be bytes and echoed back as bytes.
      invocation.reply(host::RawReply{std::get<host::Bytes>(invocation.request.body)});
    }
    return true;
  }
  if (cmd == "large") {
    uint32_t size = kDefaultLargeSize;
    const nlohmann::json* channel_arg = nullptr;
    if (const auto* json = json_body(invocation); json && json->is_object()) {
      if (auto it = json->find("size"); it != json->end()) {
        // Rejects negative, fractional or non-numeric sizes, and any size above 64 << 20 =
        // 67108864 bytes. For example, 67108865 gets the error, while 67108864 passes and fits the
        // uint32_t.
        if (!it->is_number_unsigned() || it->get<uint64_t>() > (64u << 20)) {
          invocation.reply(host::error_text("size must be a number of bytes up to 64 MiB"));
          return true;
        }
        size = static_cast<uint32_t>(it->get<uint64_t>());
      }
      if (auto it = json->find("channel"); it != json->end()) channel_arg = &*it;
    }
    if (!channel_arg) {
      invocation.reply(host::RawReply{pattern_bytes(size)});
      return true;
    }
    // The EventHost is captured by shared pointer, so the sink keeps it alive as long as the
    // channel holds the sink. Scripts go to the web view that made the request.
    auto pages = pages_;
    host::ScriptSink sink = [pages, label = invocation.webview_label](std::string script) {
      pages->evaluate_script(label, std::move(script));
    };
    auto channel = host::Channel::from_argument(*channel_arg, sink, queue_);
    if (!channel) {
      invocation.reply(host::error_text(channel.error().message));
      return true;
    }
    // The pattern goes out as one channel message, the channel is closed, and the invoke itself
    // answers null.
    channel->send_raw(pattern_bytes(size));
    channel->close();
    invocation.reply(host::JsonReply{"null"});
    return true;
  }
  if (cmd == "queue_size") {
    // The queue's entry count, sent as JSON number text.
    invocation.reply(host::JsonReply{std::to_string(queue_->size())});
    return true;
  }
  if (cmd == "secret") {
    // Answers if reached, but with_test_grants never grants it.
    invocation.reply(host::JsonReply{"\"the secret\""});
    return true;
  }
  return false;
}

config::PermissionTable with_test_grants(const config::PermissionTable& table,
                                         std::string_view url_pattern) {
  config::GrantTable allowed = table.allowed();
  // Appends two grants to each command's list, creating the list if absent: one for the remote
  // pattern and one for the local context, both for every window and web view ("*").
  for (const char* command : {"echo", "large", "queue_size"}) {
    auto& grants = allowed[std::string("plugin:test|") + command];
    for (config::GrantContext context :
         {config::GrantContext(config::make_remote_context(std::string(url_pattern))),
          config::GrantContext(config::LocalContext{})}) {
      grants.push_back(config::CommandGrant{std::move(context), {"*"}, {"*"}, std::nullopt});
    }
  }
  // Rebuilt with the original catalogue, denied entries, scopes and app-command flag; only the
  // allowed entries differ.
  return config::PermissionTable(table.catalogue(), std::move(allowed), table.denied(),
                                 table.command_scopes(), table.global_scopes(),
                                 table.checks_app_commands());
}

}  // namespace velmar::testhost
