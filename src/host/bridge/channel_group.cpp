/*
 * Answers the page's fetch of a stored body, with the data identifier read from the channel id
 * header. The queue entry is removed when it is replied, so a second fetch of the same identifier
 * gets "data not found".
 */
#include "host/bridge/channel_group.hpp"

#include <utility>

#include "host/bridge/host_scripts.hpp"
#include "host/bridge/text.hpp"

namespace velmar::host {

ChannelFetchGroup::ChannelFetchGroup(std::shared_ptr<ChannelDataQueue> queue)
    : queue_(std::move(queue)) {}

std::string_view ChannelFetchGroup::name() const {
  return bridge::kChannelGroup;
}

bool ChannelFetchGroup::handle(Invocation& invocation) {
  if (invocation.request.cmd != "fetch") return false;
  auto header = find_header(invocation.request.headers, bridge::kChannelIdHeader);
  std::optional<uint32_t> data_id;
  // A header holding non-visible-ASCII bytes is treated as missing, the same as an absent or
  // unparsable one.
  if (header && bridge::is_visible_ascii(*header)) data_id = bridge::parse_decimal_u32(*header);
  if (!data_id) {
    invocation.reply(error_text("missing channel id header"));
    return true;
  }
  std::optional<StoredBody> body = queue_->take(*data_id);
  if (!body) {
    invocation.reply(error_text("data not found"));
    return true;
  }
  // Either stored alternative, JSON or raw, becomes the matching reply unchanged.
  invocation.reply(
      std::visit([](auto&& stored) -> BridgeReply { return std::move(stored); }, std::move(*body)));
  return true;
}

}  // namespace velmar::host
