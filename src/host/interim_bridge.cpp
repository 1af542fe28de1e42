/*
 * Builds HTTP response records with status, reason phrase and headers. Also holds the bridge's
 * text helpers: percent decoding, lossy UTF-8 repair, escaping for single-quoted script strings,
 * and building the script that delivers an event to page listeners.
 */
#include "host/interim_bridge.hpp"

#include <utility>

namespace velmar::host {

std::string_view reason_phrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 500:
      return "Internal Server Error";
    default:
      return "OK";
  }
}

HttpResponse make_response(int status, Bytes body) {
  return HttpResponse{status, std::string(reason_phrase(status)), {}, std::move(body)};
}

// Copies the text bytes as the body and adds one Content-Type header.
HttpResponse text_response(int status, std::string_view text, std::string_view content_type) {
  HttpResponse response = make_response(status, Bytes(text.begin(), text.end()));
  response.headers.emplace_back("Content-Type", std::string(content_type));
  return response;
}

}  // namespace velmar::host

namespace velmar::host::bridge {

namespace {
// Value of a hex digit in either case, or -1 so the caller can reject the escape.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must exist and be hex, so "%4" at the end or "%zz" is copied unchanged, while
    // "a%2Fb" becomes "a/b".
    if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 &&
        hex_digit(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    size_t need = 0;
    // Bounds for the first continuation byte; certain lead bytes narrow them below, and after the
    // first continuation byte they are reset to the full range.
    unsigned char low = 0x80, high = 0xBF;
    if (lead < 0x80) {
      out.push_back(bytes[i++]);
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      need = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      need = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    size_t k = i + 1;
    size_t got = 0;
    // Stops at the first byte outside the bounds. That byte is not consumed, so it is examined
    // again as a possible lead byte.
    while (got < need && k < bytes.size()) {
      const auto c = static_cast<unsigned char>(bytes[k]);
      if (c < low || c > high) break;
      low = 0x80;
      high = 0xBF;
      ++k;
      ++got;
    }
    // A complete sequence is copied as is; a cut-short one becomes a single replacement character,
    // and i moves past only the bytes accepted.
    if (got == need)
      out.append(bytes.substr(i, k - i));
    else
      out += "\xEF\xBF\xBD";
    i = k;
  }
  return out;
}

std::string escape_single_quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\'':
        out += "\\'";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The event name is escaped for the single-quoted literal. payload_json and listener_ids_json are
// inserted verbatim and must already be valid script expressions. The script calls the
// window-global listener function only when it exists.
std::string event_script(std::string_view event, std::string_view payload_json,
                         std::string_view listener_ids_json) {
  std::string out =
      "(function () { const fn = window['__internal_unstable_listeners_function_id__']; "
      "fn && fn({event: '";
  out += escape_single_quoted(event);
  out += "', payload: ";
  out += payload_json;
  out += "}, ";
  out += listener_ids_json;
  out += ") })()";
  return out;
}

}  // namespace velmar::host::bridge
