// The bridge's own command group: hands stored channel data back to the page, once.
#pragma once

#include <memory>

#include "host/bridge/channel_data_queue.hpp"
#include "lib/command_group.hpp"

namespace velmar::host {

class ChannelFetchGroup final : public CommandGroup {
 public:
  explicit ChannelFetchGroup(std::shared_ptr<ChannelDataQueue> queue);
  std::string_view name() const override;
  // Takes "fetch"; declines every other command.
  bool handle(Invocation& invocation) override;

 private:
  std::shared_ptr<ChannelDataQueue> queue_;
};

}  // namespace velmar::host
