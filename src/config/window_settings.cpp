#include "config/window_settings.hpp"

namespace velmar::config {

// The shell's default caption for a window that names none.
WindowSettings::WindowSettings() : title("Halvo App") {}

std::vector<std::string_view> differing_fields(const WindowSettings& a, const WindowSettings& b) {
  std::vector<std::string_view> keys;
  for_each_field_pair(a, b, [&](std::size_t, std::string_view key, const auto& x, const auto& y) {
    if (!(x == y)) keys.push_back(key);
  });
  return keys;
}

}  // namespace velmar::config
