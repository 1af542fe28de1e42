// Small text helpers shared by the bridge transports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.hpp"
#include "lib/url.hpp"

namespace velmar::host::bridge {

// True when every byte is a visible ASCII character (32 to 126) or a tab.
bool is_visible_ascii(std::string_view text);

// A decimal unsigned 32-bit number: digits only, one optional leading "+", no overflow.
std::optional<uint32_t> parse_decimal_u32(std::string_view text);

// Replaces every ill-formed UTF-8 sequence by U+FFFD (one per maximal ill-formed subpart).
std::string utf8_lossy(std::string_view bytes);

// Url::parse of a request's origin. A page sends the same origin with every request, so the
// last text parsed on this thread is remembered with its result.
Result<Url> parse_origin(std::string_view text);

// ASCII-only case-insensitive equality.
bool iequals(std::string_view a, std::string_view b);

}  // namespace velmar::host::bridge
