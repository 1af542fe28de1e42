// Url on top of libcurl's URL API. Hierarchical URLs ("scheme://authority/path") go through
// CURLU; opaque ones ("data:,x", "about:blank") are split here, since CURLU does not take them.
#include "lib/url.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <memory>

namespace velmar {
namespace {

struct CurluDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using CurluPtr = std::unique_ptr<CURLU, CurluDeleter>;

struct CurlStringDeleter {
  void operator()(char* s) const { curl_free(s); }
};
using CurlString = std::unique_ptr<char, CurlStringDeleter>;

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

// Control characters, space and " #%/:<>?@[\\]^|" (DEL included).
bool has_forbidden_domain_character(std::string_view host) {
  return has_control_character(host) ||
         host.find_first_of(" #%/:<>?@[\\]^|") != std::string_view::npos;
}

Error parse_error(std::string_view text, std::string_view reason) {
  return make_error("invalid URL \"" + std::string(text) + "\": " + std::string(reason));
}

std::optional<std::string> get_part(CURLU* u, CURLUPart part) {
  char* raw = nullptr;
  if (curl_url_get(u, part, &raw, 0) != CURLUE_OK || raw == nullptr) return std::nullopt;
  CurlString owned(raw);
  return std::string(owned.get());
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

}  // namespace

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

  CurluPtr handle(curl_url());
  if (!handle) return parse_error(text, "out of memory");
  const std::string input(text);
  CURLUcode rc = curl_url_set(handle.get(), CURLUPART_URL, input.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) return parse_error(text, curl_url_strerror(rc));

  url.host_ = to_lower(get_part(handle.get(), CURLUPART_HOST).value_or(""));
  // curl decodes a percent-encoded host ("0%7f") and lets "%" through: the name must hold no
  // character a domain may not, or the origin written from it is another address.
  if (!url.host_.starts_with('[') && has_forbidden_domain_character(url.host_))
    return parse_error(text, "forbidden character in host");
  if (!url.host_.empty()) {
    rc = curl_url_set(handle.get(), CURLUPART_HOST, url.host_.c_str(), 0);
    if (rc != CURLUE_OK) return parse_error(text, curl_url_strerror(rc));
    // A percent-encoded host is only seen for what it is once decoded ("1%33" is the address
    // 0.0.0.13): read the address once more, so that it is written the way it reads back.
    if (text.find('%') != std::string_view::npos && url.scheme_ != "file") {
      auto whole = get_part(handle.get(), CURLUPART_URL);
      if (!whole) return parse_error(text, "cannot serialize");
      CurluPtr again(curl_url());
      if (!again) return parse_error(text, "out of memory");
      rc = curl_url_set(again.get(), CURLUPART_URL, whole->c_str(), CURLU_NON_SUPPORT_SCHEME);
      if (rc != CURLUE_OK) return parse_error(text, curl_url_strerror(rc));
      handle = std::move(again);
      url.host_ = to_lower(get_part(handle.get(), CURLUPART_HOST).value_or(""));
    }
  }
  if (auto port_text = get_part(handle.get(), CURLUPART_PORT)) {
    const unsigned long value = std::stoul(*port_text);  // curl has checked 0..65535
    if (default_port(url.scheme_) == value) {
      rc = curl_url_set(handle.get(), CURLUPART_PORT, nullptr, 0);
      if (rc != CURLUE_OK) return parse_error(text, curl_url_strerror(rc));
    } else {
      url.port_ = static_cast<uint16_t>(value);
    }
  }
  url.path_ = get_part(handle.get(), CURLUPART_PATH).value_or("/");
  // curl takes "file:x" with the path "x", and writes it back as "file://x", which it then
  // refuses: a path after an authority begins with "/".
  if (!url.path_.starts_with('/')) return parse_error(text, "path does not begin with \"/\"");
  url.query_ = get_part(handle.get(), CURLUPART_QUERY).value_or("");
  url.fragment_ = get_part(handle.get(), CURLUPART_FRAGMENT).value_or("");
  auto href = get_part(handle.get(), CURLUPART_URL);
  if (!href) return parse_error(text, "cannot serialize");
  url.href_ = std::move(*href);
  // Some curl releases leave the query out when they write a file: URL back; put it in, so
  // that the serialised form keeps what was parsed.
  if (!url.query_.empty()) {
    const size_t hash = std::min(url.href_.find('#'), url.href_.size());
    if (url.href_.find('?') >= hash) url.href_.insert(hash, "?" + url.query_);
  }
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
