// URL patterns for remote grant contexts: a compact matcher for the constructor-string form of
// URL Pattern texts ("https://*.example.com/app/:page").
//
// Supported subset:
//   - The text is "<protocol>://[<username>[:<password>]@]<hostname>[:<port>][<pathname>]
//     [?<search>][#<hash>]"; the protocol and "://" are required. The pathname starts at the
//     first "/" after the authority.
//   - Each component is literal text with, anywhere in it:
//       *        any run of characters, the empty run included (also across "/" and ".")
//       :name    a named segment: one or more characters other than "/" in the pathname,
//                other than "." in the hostname, any characters elsewhere; names are unique
//                within a component ([A-Za-z_$][A-Za-z0-9_$]*)
//       \c       the character c taken literally
//     A ":" in the authority that does not begin a name separates the port (":*" included).
//   - Omitted components match anything, with these exceptions: an omitted port is the default
//     port (write ":*" for any port); a pattern with a search or hash part but no pathname has
//     the pathname "/" (special schemes) or "" (others); one with a hash but no search has the
//     search "".
//   - Protocol and hostname text are lower-cased; a literal port equal to the protocol's
//     default port is written as "" (as URLs report it).
//   - Literal text is compared with the URL's serialized components as they are (no further
//     percent-encoding); matching is case-sensitive.
//   - Not supported, and refused by parse(): regular-expression groups "( )", groups "{ }",
//     the modifiers "?" and "+", relative patterns, and a base URL. A "?" always starts the
//     search component.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.hpp"
#include "lib/url.hpp"

namespace velmar::access {

// The eight components a pattern compares, in the form URLs report them: protocol without ":",
// search without "?", hash without "#", port "" for the scheme's default.
struct UrlComponents {
  std::string protocol, username, password, hostname, port, pathname, search, hash;
};

// Components of a parsed URL; username and password are read from the serialized form.
UrlComponents url_components(const Url& url);

class UrlPattern {
 public:
  static Result<UrlPattern> parse(std::string_view source);

  bool matches(const UrlComponents& url) const;
  bool matches(const Url& url) const { return matches(url_components(url)); }

  const std::string& source() const { return source_; }

  struct Part {
    enum Kind { Text, Wildcard, Segment } kind = Text;
    std::string text;  // Text: the literal; Segment: the name
  };
  // nullopt: the component matches anything.
  using Component = std::optional<std::vector<Part>>;

 private:
  enum Index { Protocol, Username, Password, Hostname, Port, Pathname, Search, Hash, Count };
  std::string source_;
  std::array<Component, Count> components_;
};

}  // namespace velmar::access
