// Url: an absolute URL split into its parts and written back in one canonical form.
// Hierarchical URLs ("scheme://authority/path") get their host normalised (lower case,
// percent-decoded, IPv4 numbers and IPv6 literals written canonically), default ports dropped and
// dot segments removed; opaque ones ("data:,x", "about:blank") keep their body as it is. The path,
// query and fragment are kept as written: the engine has already encoded what it sends.
#include "lib/url.hpp"

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace velmar {
namespace {

// Schemes whose URLs always carry an authority ("http:x" is not an opaque URL).
constexpr std::array<std::string_view, 6> kSpecialSchemes = {"http", "https", "ws",
                                                             "wss",  "ftp",   "file"};

bool is_special(std::string_view scheme) {
  return std::find(kSpecialSchemes.begin(), kSpecialSchemes.end(), scheme) != kSpecialSchemes.end();
}

std::optional<uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

std::string to_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool is_scheme_char(char c, bool first) {
  const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return alpha;
  return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Length of the scheme at the start of text (followed by ':'), or 0 when there is none.
size_t scheme_length(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && is_scheme_char(text[i], i == 0)) ++i;
  return (i > 0 && i < text.size() && text[i] == ':') ? i : 0;
}

bool has_control_character(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// Control characters, space and the delimiters no domain name holds (DEL included); "-", ".",
// "_", "~", letters, digits and UTF-8 bytes remain.
bool has_forbidden_domain_character(std::string_view host) {
  return has_control_character(host) ||
         host.find_first_of(" !\"#$%&'()*+,/:;<=>?@[\\]^`{|}") != std::string_view::npos;
}

Error parse_error(std::string_view text, std::string_view reason) {
  return make_error("invalid URL \"" + std::string(text) + "\": " + std::string(reason));
}

bool is_ipv4_literal(std::string_view host) {
  int parts = 0;
  size_t i = 0;
  while (true) {
    size_t start = i;
    unsigned value = 0;
    while (i < host.size() && host[i] >= '0' && host[i] <= '9' && i - start < 3) {
      value = value * 10 + static_cast<unsigned>(host[i] - '0');
      ++i;
    }
    if (i == start || value > 255) return false;
    ++parts;
    if (i == host.size()) return parts == 4;
    if (host[i] != '.' || parts == 4) return false;
    ++i;
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One part of a numeric IPv4 host as C reads numbers: "0x" hex, a leading "0" octal, else decimal.
std::optional<uint64_t> ipv4_number(std::string_view part) {
  unsigned base = 10;
  if (part.size() > 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    base = 16;
    part.remove_prefix(2);
  } else if (part.size() > 1 && part[0] == '0') {
    base = 8;
    part.remove_prefix(1);
  }
  if (part.empty() || part.size() > 12) return std::nullopt;
  uint64_t value = 0;
  for (char c : part) {
    const int digit = hex_value(c);
    if (digit < 0 || static_cast<unsigned>(digit) >= base) return std::nullopt;
    value = value * base + static_cast<unsigned>(digit);
  }
  return value;
}

// A host of one to four numbers ("127.1", "0x7f.0.0.1", "2130706433") is an IPv4 address:
// written as four decimal bytes. Anything else, out-of-range numbers included, is a name.
std::optional<std::string> numeric_ipv4(std::string_view host) {
  std::vector<uint64_t> parts;
  size_t start = 0;
  while (true) {
    const size_t dot = host.find('.', start);
    auto value = ipv4_number(host.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (!value || parts.size() == 4) return std::nullopt;
    parts.push_back(*value);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  uint64_t address = 0;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i] > 255) return std::nullopt;
    address |= parts[i] << (8 * (3 - i));
  }
  const uint64_t last_limit = uint64_t{1} << (8 * (5 - parts.size()));
  if (parts.back() >= last_limit) return std::nullopt;
  address |= parts.back();
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!out.empty()) out += '.';
    out += std::to_string((address >> shift) & 0xff);
  }
  return out;
}

// An IPv6 literal without its brackets, written in its canonical compressed form.
std::optional<std::string> canonical_ipv6(std::string_view literal) {
  if (literal.empty() || literal.size() >= INET6_ADDRSTRLEN) return std::nullopt;
  const std::string text(literal);
  unsigned char bytes[16];
  if (inet_pton(AF_INET6, text.c_str(), bytes) != 1) return std::nullopt;
  char out[INET6_ADDRSTRLEN];
  if (!inet_ntop(AF_INET6, bytes, out, sizeof out)) return std::nullopt;
  return std::string(out);
}

// RFC 3986 remove_dot_segments: "/a/./b/../c" is "/a/c"; ".." never climbs above the root.
std::string remove_dot_segments(std::string_view input) {
  std::string out;
  while (!input.empty()) {
    if (input.starts_with("../")) {
      input.remove_prefix(3);
    } else if (input.starts_with("./")) {
      input.remove_prefix(2);
    } else if (input.starts_with("/./")) {
      input.remove_prefix(2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.starts_with("/../") || input == "/..") {
      input = input.size() == 3 ? std::string_view("/") : input.substr(3);
      const size_t last = out.rfind('/');
      out.erase(last == std::string::npos ? 0 : last);
    } else if (input == "." || input == "..") {
      input = {};
    } else {
      const size_t next = input.find('/', 1);
      const size_t length = next == std::string_view::npos ? input.size() : next;
      out.append(input.substr(0, length));
      input.remove_prefix(length);
    }
  }
  return out;
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

Result<Url> Url::parse(std::string_view text) {
  const size_t scheme_len = scheme_length(text);
  if (scheme_len == 0) return parse_error(text, "not an absolute URL");
  if (has_control_character(text)) return parse_error(text, "control character");

  Url url;
  url.scheme_ = to_lower(text.substr(0, scheme_len));
  std::string_view rest = text.substr(scheme_len + 1);

  if (!is_special(url.scheme_) && !rest.starts_with("/")) {
    // Opaque: scheme ":" path ["?" query] ["#" fragment]; no host, origin "null".
    if (rest.empty()) return parse_error(text, "empty URL body");
    if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
      url.fragment_ = rest.substr(hash + 1);
      rest = rest.substr(0, hash);
    }
    if (size_t question = rest.find('?'); question != std::string_view::npos) {
      url.query_ = rest.substr(question + 1);
      rest = rest.substr(0, question);
    }
    url.path_ = rest;
    url.href_ = url.scheme_ + ":" + std::string(text.substr(scheme_len + 1));
    return url;
  }

  // Hierarchical. No space anywhere (an encoded URL has none).
  if (text.find(' ') != std::string_view::npos) return parse_error(text, "space in URL");
  const bool file = url.scheme_ == "file";
  if (!rest.starts_with('/')) return parse_error(text, "no \"/\" after the scheme");
  std::string_view authority;  // a file URL has none
  if (file) {
    // "file:///path", "file://localhost/path" or "file:/path": a local file, no host.
    if (rest.starts_with("//")) {
      rest.remove_prefix(2);
      const std::string_view named = rest.substr(0, rest.find_first_of("/?#"));
      rest.remove_prefix(named.size());
      if (!named.empty() && to_lower(named) != "localhost")
        return parse_error(text, "a file URL names no other host");
    }
  } else if (is_special(url.scheme_)) {
    // As browsers read them, any number of slashes leads to the authority ("http:/x").
    const size_t slashes = rest.find_first_not_of('/');
    rest.remove_prefix(slashes == std::string_view::npos ? rest.size() : slashes);
  } else {
    if (!rest.starts_with("//")) return parse_error(text, "no host");
    rest.remove_prefix(2);
  }
  if (!file) {
    authority = rest.substr(0, rest.find_first_of("/?#"));
    rest.remove_prefix(authority.size());
  } else if (rest.empty()) {
    return parse_error(text, "empty file path");
  }

  // Everything up to the first "@" is user information, written back as it came.
  const size_t at = authority.find('@');
  const std::string_view userinfo =
      at == std::string_view::npos ? std::string_view() : authority.substr(0, at + 1);
  std::string_view host_port = authority.substr(userinfo.size());
  std::string_view host_text = host_port, port_text;  // an empty port is none
  if (host_port.starts_with('[')) {
    const size_t close = host_port.find(']');
    if (close == std::string_view::npos) return parse_error(text, "bad IPv6 address");
    host_text = host_port.substr(0, close + 1);
    std::string_view after = host_port.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return parse_error(text, "bad port");
      port_text = after.substr(1);
    }
    auto canonical = canonical_ipv6(host_text.substr(1, host_text.size() - 2));
    if (!canonical) return parse_error(text, "bad IPv6 address");
    url.host_ = "[" + *canonical + "]";
  } else {
    if (size_t colon = host_port.find(':'); colon != std::string_view::npos) {
      host_text = host_port.substr(0, colon);
      port_text = host_port.substr(colon + 1);
    }
    // A percent-encoded name is read decoded; it must then hold no character a domain may
    // not, or the origin written from it would be another address.
    url.host_ = to_lower(percent_decode(host_text));
    if (has_forbidden_domain_character(url.host_))
      return parse_error(text, "forbidden character in host");
    if (auto address = numeric_ipv4(url.host_)) url.host_ = std::move(*address);
  }
  if (!file && url.host_.empty()) return parse_error(text, "no host");

  if (!port_text.empty()) {
    const size_t digits = port_text.find_first_not_of('0');
    const std::string_view significant =
        digits == std::string_view::npos ? std::string_view("0") : port_text.substr(digits);
    if (port_text.find_first_not_of("0123456789") != std::string_view::npos ||
        significant.size() > 5)
      return parse_error(text, "port is not a number from 0 to 65535");
    const unsigned long value = std::stoul(std::string(significant));
    if (value > 65535) return parse_error(text, "port is not a number from 0 to 65535");
    if (default_port(url.scheme_) != value) url.port_ = static_cast<uint16_t>(value);
  }

  std::string_view path = rest.substr(0, rest.find_first_of("?#"));
  rest.remove_prefix(path.size());
  if (rest.starts_with('?')) {
    const size_t hash = rest.find('#');
    url.query_ = rest.substr(1, hash == std::string_view::npos ? hash : hash - 1);
    rest.remove_prefix(1 + url.query_.size());
  }
  if (rest.starts_with('#')) url.fragment_ = rest.substr(1);
  url.path_ = remove_dot_segments(path);
  if (url.path_.empty()) url.path_ = "/";

  url.href_ = url.scheme_ + "://";
  url.href_ += userinfo;
  url.href_ += url.host_;
  if (url.port_) url.href_ += ":" + std::to_string(*url.port_);
  url.href_ += url.path_;
  // An empty query or fragment is written as none.
  if (!url.query_.empty()) url.href_ += "?" + url.query_;
  if (!url.fragment_.empty()) url.href_ += "#" + url.fragment_;
  return url;
}

bool Url::host_is_ip() const {
  if (host_.size() >= 2 && host_.front() == '[' && host_.back() == ']') return true;
  return is_ipv4_literal(host_);
}

std::string Url::origin() const {
  if (host_.empty()) return "null";
  std::string out = scheme_ + "://" + host_;
  if (port_) out += ":" + std::to_string(*port_);
  return out;
}

}  // namespace velmar
