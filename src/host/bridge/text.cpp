/*
 * Small text helpers for the bridge transports: a visible-ASCII check, strict decimal parsing,
 * lossy UTF-8 repair, ASCII case-insensitive comparison, and a one-entry per-thread cache in front
 * of Url::parse.
 */
#include "host/bridge/text.hpp"

#include <limits>
#include <optional>
#include <string>

namespace velmar::host::bridge {

bool is_visible_ascii(std::string_view text) {
  for (unsigned char c : text) {
    if (c != '\t' && (c < 32 || c > 126)) return false;
  }
  return true;
}

std::optional<uint32_t> parse_decimal_u32(std::string_view text) {
  // "+7" and "007" both give 7. An empty text and a lone "+" fail.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // Overflow is checked after every digit, so the 64-bit value never overflows: "4294967295"
    // passes and "4294967296" fails on its last digit.
    if (value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

std::string utf8_lossy(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  const size_t n = bytes.size();
  auto at = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  while (i < n) {
    unsigned char lead = at(i);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    size_t need = 0;
    // The narrowed bounds apply to the first continuation byte only and are reset to 0x80–0xBF
    // after it. This rejects overlong forms after E0 and F0, surrogates after ED, and values above
    // U+10FFFF after F4.
    unsigned char lower = 0x80, upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      need = 2;
      if (lead == 0xE0) lower = 0xA0;
      if (lead == 0xED) upper = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      need = 3;
      if (lead == 0xF0) lower = 0x90;
      if (lead == 0xF4) upper = 0x8F;
    } else {
      out.append(kReplacement);
      ++i;
      continue;
    }
    size_t k = i + 1;
    size_t seen = 0;
    while (seen < need && k < n) {
      unsigned char c = at(k);
      if (c < lower || c > upper) break;
      lower = 0x80;
      upper = 0xBF;
      ++k;
      ++seen;
    }
    if (seen == need) {
      out.append(bytes.substr(i, k - i));
    } else {
      out.append(kReplacement);
    }
    i = k;
  }
  return out;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

Result<Url> parse_origin(std::string_view text) {
  // A failed parse is cached too, and each call returns a copy of the stored result.
  thread_local std::string last_text;
  thread_local std::optional<Result<Url>> last;
  if (!last || text != last_text) {
    last = Url::parse(text);
    last_text = std::string(text);
  }
  return *last;
}

}  // namespace velmar::host::bridge
