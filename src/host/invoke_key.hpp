// The per-run invoke key: 16 bytes from the operating system's random generator, Z85-encoded
// into 20 characters. Every request a page sends must carry it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "lib/result.hpp"

namespace velmar::host {

// Z85 (4 bytes -> 5 characters); the input length must be a multiple of 4.
Result<std::string> z85_encode(std::span<const uint8_t> bytes);

// Fills the buffer from the operating system's cryptographic random generator.
Result<void> os_random(std::span<uint8_t> out);

// Draws a fresh 20-character key.
Result<std::string> generate_invoke_key();

}  // namespace velmar::host
