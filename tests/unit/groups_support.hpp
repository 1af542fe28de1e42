// Drives a command group the way admission does and captures what it answers.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "host/bridge_types.hpp"
#include "lib/command_group.hpp"

namespace velmar::testing {

// handled is what the group's handle returned. reply holds whatever the replier received during
// handle, and stays empty if the group answered later or not at all.
struct Outcome {
  bool handled = false;
  std::optional<host::BridgeReply> reply;

  // The JSON success value; fails the test for anything else.
  nlohmann::json value() const {
    if (!reply) {
      ADD_FAILURE() << "no answer";
    } else if (auto* ok = std::get_if<host::JsonReply>(&*reply)) {
      return nlohmann::json::parse(ok->json);
    } else if (auto* err = std::get_if<host::ErrorReply>(&*reply)) {
      ADD_FAILURE() << "error answer: " << err->value.dump();
    } else {
      ADD_FAILURE() << "raw answer";
    }
    // The test is already marked failed when this is reached; the discarded value is returned only
    // so the caller has something to compare.
    return nlohmann::json::value_t::discarded;
  }
  // The error text; empty (and a test failure) for anything else.
  std::string error() const {
    if (reply) {
      // An error whose value is not a string is also a failure.
      if (auto* err = std::get_if<host::ErrorReply>(&*reply); err && err->value.is_string())
        return err->value.get<std::string>();
    }
    ADD_FAILURE() << "expected an error answer";
    return {};
  }
  host::Bytes raw() const {
    if (reply) {
      if (auto* raw = std::get_if<host::RawReply>(&*reply)) return raw->bytes;
    }
    ADD_FAILURE() << "expected a raw answer";
    return {};
  }
};

inline Outcome run(CommandGroup& group, std::string cmd, host::RequestBody body = nlohmann::json(),
                   std::string webview = "main", host::HeaderList headers = {}) {
  // The closure holds the slot through a shared pointer, so the slot stays valid even if the group
  // keeps the replier. It is read once, right after handle, so a reply that comes later is missed.
  auto captured = std::make_shared<std::optional<host::BridgeReply>>();
  Invocation invocation;
  invocation.request.cmd = std::move(cmd);
  invocation.request.body = std::move(body);
  invocation.request.headers = std::move(headers);
  invocation.webview_label = webview;
  // The window label is always "main"; only the webview label can be chosen.
  invocation.window_label = "main";
  invocation.reply =
      host::Replier([captured](host::BridgeReply reply) { *captured = std::move(reply); });
  Outcome out;
  out.handled = group.handle(invocation);
  out.reply = *captured;
  return out;
}

}  // namespace velmar::testing
