/*
 * Produces the run's invoke key by filling 16 bytes from getrandom and Z85-encoding them into 20
 * characters.
 */
#include "host/invoke_key.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace velmar::host {

namespace {
constexpr char kZ85Alphabet[] =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
}

Result<std::string> z85_encode(std::span<const uint8_t> bytes) {
  if (bytes.size() % 4 != 0) return make_error("z85 input length must be a multiple of 4");
  std::string out;
  out.reserve(bytes.size() / 4 * 5);
  for (size_t i = 0; i < bytes.size(); i += 4) {
    // Each group of four bytes is read big-endian and written as five base-85 digits, most
    // significant first; the value 85 gives digits 0, 0, 0, 1, 0.
    uint32_t value = (uint32_t{bytes[i]} << 24) | (uint32_t{bytes[i + 1]} << 16) |
                     (uint32_t{bytes[i + 2]} << 8) | uint32_t{bytes[i + 3]};
    char block[5];
    for (int k = 4; k >= 0; --k) {
      block[k] = kZ85Alphabet[value % 85];
      value /= 85;
    }
    out.append(block, 5);
  }
  return out;
}

Result<void> os_random(std::span<uint8_t> out) {
  size_t filled = 0;
  while (filled < out.size()) {
    // getrandom may fill less than asked or be interrupted by a signal, so the loop continues from
    // where it stopped and retries on EINTR.
    ssize_t n = getrandom(out.data() + filled, out.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(std::string("random generator failed: ") + std::strerror(errno));
    }
    filled += static_cast<size_t>(n);
  }
  return {};
}

Result<std::string> generate_invoke_key() {
  std::array<uint8_t, 16> bytes{};
  if (auto r = os_random(bytes); !r) return r.error();
  return z85_encode(bytes);
}

}  // namespace velmar::host
