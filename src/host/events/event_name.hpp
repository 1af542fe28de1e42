// Event names: Unicode letters and digits, "-", "/", ":" and "_" only; the empty name passes.
#pragma once

#include <string_view>

#include "lib/result.hpp"

namespace velmar::host::events {

// Letters and digits in the Unicode sense: the Alphabetic property and the numeric categories
// (Nd, Nl, No). A name that is not well-formed UTF-8 is refused.
bool is_valid_event_name(std::string_view name);

// Fails with "only alphanumeric, '-', '/', ':', '_' permitted for event names: {name}".
Result<void> check_event_name(std::string_view name);

}  // namespace velmar::host::events
