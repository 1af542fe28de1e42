/*
 * Checks event names character by character with ICU: it decodes UTF-8 one code point at a time,
 * allows four punctuation marks, and accepts Unicode letters and digits through
 * is_letter_or_digit.
 */
#include "host/events/event_name.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <string>

namespace velmar::host::events {

namespace {

bool is_letter_or_digit(UChar32 c) {
  // ASCII is settled without ICU lookups.
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  }
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const int8_t category = u_charType(c);
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER ||
         category == U_OTHER_NUMBER;
}

}  // namespace

bool is_valid_event_name(std::string_view name) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
  const int32_t length = static_cast<int32_t>(name.size());
  // Names longer than an int32_t can index are refused instead of being truncated.
  if (static_cast<size_t>(length) != name.size()) return false;
  int32_t i = 0;
  // An empty name never enters the loop and so is valid.
  while (i < length) {
    UChar32 c;
    // U8_NEXT advances i past the sequence and sets c negative when the bytes are ill-formed.
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;  // ill-formed UTF-8
    if (c == '-' || c == '/' || c == ':' || c == '_') continue;
    if (!is_letter_or_digit(c)) return false;
  }
  return true;
}

Result<void> check_event_name(std::string_view name) {
  if (is_valid_event_name(name)) return {};
  return make_error("only alphanumeric, '-', '/', ':', '_' permitted for event names: " +
                    std::string(name));
}

}  // namespace velmar::host::events
