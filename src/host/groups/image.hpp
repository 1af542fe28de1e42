// Images held by pages: 8-bit RGBA pixels, row by row, no padding.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "host/bridge_types.hpp"
#include "host/groups/resource_table.hpp"
#include "lib/result.hpp"

namespace velmar::host::groups {

class Image final : public Resource {
 public:
  // Fails unless rgba holds exactly width * height * 4 bytes.
  static Result<Image> from_rgba(Bytes rgba, uint32_t width, uint32_t height);
  // Decodes an encoded image (PNG).
  static Result<Image> decode(std::span<const uint8_t> encoded);
  // Reads and decodes the regular file at `path`; anything else (a folder, a device, a pipe)
  // is refused without reading.
  static Result<Image> load(const std::string& path);

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  const Bytes& rgba() const { return rgba_; }

 private:
  Image(Bytes rgba, uint32_t width, uint32_t height)
      : rgba_(std::move(rgba)), width_(width), height_(height) {}
  Bytes rgba_;
  uint32_t width_;
  uint32_t height_;
};

}  // namespace velmar::host::groups
