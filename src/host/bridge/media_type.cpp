/*
 * Parses and writes back media types. parse trims the text, reads type and subtype as token runs,
 * then walks the ";name=value" parameters, bare or quoted, and keeps the first valid occurrence of
 * each name. serialize writes the essence and the parameters, quoting values that are not tokens.
 * The helpers share one position index that each of them advances through the input.
 */
#include "host/bridge/media_type.hpp"

#include <algorithm>

namespace velmar::host::bridge {

namespace {

bool is_http_whitespace(char c) {
  return c == '\n' || c == '\r' || c == '\t' || c == ' ';
}

bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Accepts tab, visible ASCII and every byte from 0x80 up. A parameter value holding any other
// control byte or DEL is dropped.
bool is_quoted_string_token_char(char c) {
  auto b = static_cast<unsigned char>(c);
  return b == '\t' || (b >= 0x20 && b <= 0x7E) || b >= 0x80;
}

bool all_token(std::string_view s) {
  return std::all_of(s.begin(), s.end(), is_token_char);
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view trim_trailing_whitespace(std::string_view s) {
  while (!s.empty() && is_http_whitespace(s.back())) s.remove_suffix(1);
  return s;
}

// Reads up to (not including) the first byte of `stops`, advancing pos.
std::string_view collect_until(std::string_view input, size_t& pos, std::string_view stops) {
  size_t start = pos;
  while (pos < input.size() && stops.find(input[pos]) == std::string_view::npos) ++pos;
  return input.substr(start, pos - start);
}

// A quoted string starting at input[pos] == '"', value extracted.
std::string collect_quoted_value(std::string_view input, size_t& pos) {
  std::string value;
  ++pos;  // opening quote
  while (true) {
    value += collect_until(input, pos, "\"\\");
    if (pos >= input.size()) break;
    char quote_or_backslash = input[pos++];
    if (quote_or_backslash == '\\') {
      if (pos >= input.size()) {
        value.push_back('\\');
        break;
      }
      value.push_back(input[pos++]);
    } else {
      break;
    }
  }
  return value;
}

}  // namespace

std::optional<MediaType> MediaType::parse(std::string_view input) {
  while (!input.empty() && is_http_whitespace(input.front())) input.remove_prefix(1);
  input = trim_trailing_whitespace(input);

  size_t pos = 0;
  // For "text/html; charset=utf-8" this gives type "text" and subtype "html", with pos left on
  // ';'. Input without '/' fails. Space after '/' is not trimmed, so "text/ html" fails the token
  // check.
  std::string_view type = collect_until(input, pos, "/");
  if (type.empty() || !all_token(type)) return std::nullopt;
  if (pos >= input.size()) return std::nullopt;
  ++pos;  // "/"
  std::string_view subtype = trim_trailing_whitespace(collect_until(input, pos, ";"));
  if (subtype.empty() || !all_token(subtype)) return std::nullopt;

  MediaType result{ascii_lower(type), ascii_lower(subtype), {}};
  while (pos < input.size()) {
    // Every loop pass starts with pos on a ';'.
    ++pos;  // ";"
    while (pos < input.size() && is_http_whitespace(input[pos])) ++pos;
    // The name ends at ';' or '='. A name followed by ';' has no value and is skipped; a name
    // running to the end of the input ends the loop.
    std::string name = ascii_lower(collect_until(input, pos, ";="));
    if (pos < input.size()) {
      if (input[pos] == ';') continue;
      ++pos;  // "="
    }
    if (pos >= input.size()) break;
    std::string value;
    if (input[pos] == '"') {
      value = collect_quoted_value(input, pos);
      // Text after the closing quote up to the next ';' is discarded, so charset="a"x gives "a".
      collect_until(input, pos, ";");
    } else {
      value = std::string(trim_trailing_whitespace(collect_until(input, pos, ";")));
      // An empty bare value is skipped, but an empty quoted value "" is kept.
      if (value.empty()) continue;
    }
    // The first occurrence wins: "a=1;a=2" keeps only a=1.
    if (!name.empty() && all_token(name) &&
        std::all_of(value.begin(), value.end(), is_quoted_string_token_char) &&
        !result.parameter(name)) {
      result.parameters.emplace_back(std::move(name), std::move(value));
    }
  }
  return result;
}

std::optional<std::string_view> MediaType::parameter(std::string_view name) const {
  for (const auto& [key, value] : parameters) {
    if (key == name) return std::string_view(value);
  }
  return std::nullopt;
}

std::string MediaType::serialize() const {
  std::string out = essence();
  for (const auto& [name, value] : parameters) {
    out += ';';
    out += name;
    out += '=';
    // An empty value is not a token, so it is written as "". Only quote and backslash are escaped
    // inside quotes.
    if (value.empty() || !all_token(value)) {
      out += '"';
      for (char c : value) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
      }
      out += '"';
    } else {
      out += value;
    }
  }
  return out;
}

}  // namespace velmar::host::bridge
