// The default window icon: the 32 x 32 artwork decoded at build time into RGBA, kept in
// read-only data and referenced, never copied.
#pragma once

#include <cstdint>
#include <span>

namespace velmar {

struct IconRef {
  std::span<const uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom
  uint32_t width = 0;
  uint32_t height = 0;
};

IconRef default_window_icon();

}  // namespace velmar
