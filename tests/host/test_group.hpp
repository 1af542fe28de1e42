// The test host's own command group "test", and the permission table that lets the page under
// test run it. Used by the load test and the bridge benchmarks; never part of the product.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "config/permission_table.hpp"
#include "host/bridge/channel_data_queue.hpp"
#include "host/events/event_hub.hpp"
#include "lib/command_group.hpp"

namespace velmar::testhost {

// Commands:
//   echo        replies with its payload: JSON as JSON, raw bytes as raw bytes
//   large       replies with `size` raw bytes (default 1 MiB) of the pattern large_byte(i); with
//               a `channel` argument ("__CHANNEL__:<id>") sends them as one channel message
//               instead and replies null
//   queue_size  the number of entries waiting in the channel data queue
//   secret      registered, never granted: admission refuses it before it runs
class TestGroup final : public CommandGroup {
 public:
  TestGroup(std::shared_ptr<host::ChannelDataQueue> queue,
            std::shared_ptr<host::events::EventHost> pages);
  std::string_view name() const override { return "test"; }
  bool handle(Invocation& invocation) override;

 private:
  std::shared_ptr<host::ChannelDataQueue> queue_;
  std::shared_ptr<host::events::EventHost> pages_;
};

inline constexpr uint32_t kDefaultLargeSize = 1u << 20;

// Byte i of a `large` reply.
inline uint8_t large_byte(uint32_t i) {
  return static_cast<uint8_t>((i * 31u + 7u) % 251u);
}

// `table` with grants for "plugin:test|echo", "plugin:test|large" and "plugin:test|queue_size"
// to pages whose address matches `url_pattern` (a remote context) and to the local origin, in
// every window and web view. Every other entry stays as it is.
config::PermissionTable with_test_grants(const config::PermissionTable& table,
                                         std::string_view url_pattern);

}  // namespace velmar::testhost
