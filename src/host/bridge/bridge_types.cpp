/*
 * Finds a header value by name case-insensitively, returning the first match in list order, or
 * nothing.
 */
#include "host/bridge_types.hpp"

#include "host/bridge/text.hpp"

namespace velmar::host {

std::optional<std::string_view> find_header(const HeaderList& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (bridge::iequals(key, name)) return std::string_view(value);
  }
  return std::nullopt;
}

}  // namespace velmar::host
