// An absolute URL as a value: parsed once, then read by parts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace velmar {

// Decodes %XX escapes; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

class Url {
 public:
  // Parses an absolute URL ("https://example.org/", "ipc://localhost/cmd", "data:,x").
  // Fails with a descriptive text when the input is not an absolute URL.
  static Result<Url> parse(std::string_view text);

  const std::string& href() const { return href_; }          // serialized form
  const std::string& scheme() const { return scheme_; }      // lower case, without ":"
  const std::string& host() const { return host_; }          // lower case; empty when none
  std::optional<uint16_t> port() const { return port_; }     // explicit non-default port only
  const std::string& path() const { return path_; }          // "/" for an empty http(s) path
  const std::string& query() const { return query_; }        // without "?"
  const std::string& fragment() const { return fragment_; }  // without "#"

  // True when host() is an IPv4 or IPv6 address literal rather than a domain name.
  bool host_is_ip() const;
  // "scheme://host[:port]" for http(s) and other hierarchical URLs; "null" for opaque ones.
  std::string origin() const;

  friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

 private:
  std::string href_, scheme_, host_, path_, query_, fragment_;
  std::optional<uint16_t> port_;
};

}  // namespace velmar
