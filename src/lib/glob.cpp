/*
 * Matches a glob pattern against a whole string. Both are decoded to code points, the pattern
 * becomes tokens, and text and tokens are walked together, backtracking only to the most recent
 * star. Invalid UTF-8 bytes map above the Unicode range so they compare equal only to themselves.
 * Consecutive stars collapse into one token.
 */
#include "lib/glob.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace velmar {
namespace {

// Stray bytes of invalid UTF-8 become code points outside the Unicode range, so that they
// never equal a valid character.
constexpr char32_t kStrayByteBase = 0x110000;

// A valid sequence yields its code point. Otherwise only the lead byte becomes a stray code point
// and decoding resumes at the next byte. For "é" (C3 A9) the lead gives 0x03 and the continuation
// 0x29, so cp = (0x03 << 6) | 0x29 = 0xE9.
std::u32string decode_utf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (b0 < 0x80) {
      len = 1, cp = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
      len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
      len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
      len = 4, cp = b0 & 0x07, min = 0x10000;
    }
    // A sequence cut short at the end of the input fails here, before any byte past the end is
    // read.
    bool valid = len != 0 && i + len <= s.size();
    for (size_t k = 1; valid && k < len; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong forms, values above 0x10FFFF and surrogates. C0 80 would decode to 0, below
    // min 0x80, so C0 becomes a stray. Then 80, which has no lead-byte form, becomes a stray too.
    if (valid && len > 1 && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) {
      valid = false;
    }
    if (valid) {
      out.push_back(cp);
      i += len;
    } else {
      out.push_back(kStrayByteBase + b0);
      i += 1;
    }
  }
  return out;
}

struct Token {
  enum Kind { Literal, AnyOne, AnyRun, Class } kind = Literal;
  char32_t ch = 0;                                    // Literal
  bool negated = false;                               // Class
  std::vector<std::pair<char32_t, char32_t>> ranges;  // Class, inclusive
};

// Parses a class starting just after "[" at position i. Returns false (leaving the "[" a
// literal) when there is no closing "]".
bool parse_class(const std::u32string& p, size_t& i, Token& token) {
  size_t j = i;
  token.kind = Token::Class;
  if (j < p.size() && p[j] == U'!') {
    token.negated = true;
    ++j;
  }
  bool first = true;
  // first lets a "]" right after "[" or "[!" count as a member. A "-" forms a range only when a
  // non-"]" follows it, so a trailing "-" is a single member. A reversed range such as z-a is
  // stored as is and matches nothing, since lo <= c <= hi cannot hold.
  while (j < p.size() && (first || p[j] != U']')) {
    first = false;
    const char32_t lo = p[j];
    if (j + 2 < p.size() && p[j + 1] == U'-' && p[j + 2] != U']') {
      token.ranges.emplace_back(lo, p[j + 2]);
      j += 3;
    } else {
      token.ranges.emplace_back(lo, lo);
      j += 1;
    }
  }
  // Reaching the end without a "]" rejects the class. tokenize then resets the token, so the
  // partly filled ranges are dropped.
  if (j >= p.size()) return false;
  i = j + 1;  // past "]"
  return true;
}

std::vector<Token> tokenize(const std::u32string& p) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < p.size()) {
    Token t;
    const char32_t c = p[i];
    if (c == U'?') {
      t.kind = Token::AnyOne;
      ++i;
    } else if (c == U'*') {
      t.kind = Token::AnyRun;
      ++i;
      // A second consecutive "*" is not pushed: "**" matches the same as "*", and one star keeps a
      // single backtracking point.
      if (!tokens.empty() && tokens.back().kind == Token::AnyRun) continue;
    } else if (c == U'[') {
      size_t after = i + 1;
      if (parse_class(p, after, t)) {
        i = after;
      } else {
        t = Token{};
        t.ch = c;
        ++i;
      }
    } else {
      t.ch = c;
      ++i;
    }
    tokens.push_back(std::move(t));
  }
  return tokens;
}

bool matches_one(const Token& t, char32_t c) {
  switch (t.kind) {
    case Token::Literal:
      return t.ch == c;
    case Token::AnyOne:
      return true;
    case Token::Class: {
      bool in = false;
      for (const auto& [lo, hi] : t.ranges) {
        if (lo <= c && c <= hi) {
          in = true;
          break;
        }
      }
      // Matches when the character is in the ranges and the class is not negated, or outside them
      // and negated.
      return in != t.negated;
    }
    case Token::AnyRun:
      break;
  }
  return false;
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view text) {
  const std::vector<Token> tokens = tokenize(decode_utf8(pattern));
  const std::u32string s = decode_utf8(text);
  // Every token but "*" takes exactly one character, so backtracking to the last "*" suffices.
  size_t ti = 0, si = 0;
  size_t star_ti = SIZE_MAX, star_si = 0;
  // Example: "a*c" against "abbc". "a" matches, then the star records star_si 1. "c" fails on each
  // "b", and each failure retries one character further. Finally "c" matches the last character.
  // An empty pattern matches only empty text.
  while (si < s.size()) {
    if (ti < tokens.size() && tokens[ti].kind == Token::AnyRun) {
      star_ti = ti++;
      star_si = si;
    } else if (ti < tokens.size() && matches_one(tokens[ti], s[si])) {
      ++ti;
      ++si;
    } else if (star_ti != SIZE_MAX) {
      ti = star_ti + 1;
      si = ++star_si;
    } else {
      return false;
    }
  }
  while (ti < tokens.size() && tokens[ti].kind == Token::AnyRun) ++ti;
  return ti == tokens.size();
}

}  // namespace velmar
