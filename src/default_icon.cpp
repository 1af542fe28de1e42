#include "default_icon.hpp"

namespace velmar {

namespace detail {
// Generated at build time from icons/32x32.png (default_icon_data.cpp).
extern const uint8_t k_default_icon_rgba[32 * 32 * 4];
}  // namespace detail

IconRef default_window_icon() {
  return IconRef{std::span<const uint8_t>(detail::k_default_icon_rgba), 32, 32};
}

}  // namespace velmar
