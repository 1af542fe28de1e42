/*
 * Compiles URL patterns into per-component lists of literal text, "*" wildcards and ":name"
 * segments, and matches URLs against them. UrlPattern::parse splits the source into up to eight
 * components with escape-aware scanners and compiles each with compile_component. It then fills in
 * the components that later ones imply and normalises the port. url_components turns a Url into
 * the same eight strings, and matches runs match_parts on each component the pattern holds;
 * components never written are not checked.
 */
#include "access/url_pattern.hpp"

#include <cstdint>
#include <functional>
#include <set>
#include <utility>

namespace velmar::access {
namespace {

bool is_name_start(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$';
}
bool is_name_char(char c) {
  return is_name_start(c) || (c >= '0' && c <= '9');
}

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Position of the first unescaped character of `stops` at or after `from`, or npos.
size_t find_unescaped(std::string_view s, std::string_view stops, size_t from = 0) {
  for (size_t i = from; i < s.size(); ++i) {
    // A backslash hides the character after it, so "\?" is never taken as a stop.
    if (s[i] == '\\') {
      ++i;
      continue;
    }
    if (stops.find(s[i]) != std::string_view::npos) return i;
  }
  return std::string_view::npos;
}

size_t rfind_unescaped(std::string_view s, char stop) {
  size_t found = std::string_view::npos;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
      continue;
    }
    if (s[i] == stop) found = i;
  }
  return found;
}

// The first unescaped ":" that does not begin a segment name.
size_t find_separator_colon(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
      continue;
    }
    // A colon followed by a name-start character begins a segment, so "h:8080" splits at the
    // colon, but "user:pass" does not split and stays one piece holding a segment named "pass".
    if (s[i] == ':' && !(i + 1 < s.size() && is_name_start(s[i + 1]))) return i;
  }
  return std::string_view::npos;
}

using Part = UrlPattern::Part;

Result<std::vector<Part>> compile_component(std::string_view raw, std::string_view what,
                                            bool fold_case) {
  std::vector<Part> parts;
  std::set<std::string, std::less<>> names;
  auto add_text = [&](char c) {
    // Adjacent text characters join one Text part; folding lowercases ASCII letters only, and
    // escaped characters are folded too.
    if (parts.empty() || parts.back().kind != Part::Text) parts.push_back(Part{Part::Text, {}});
    parts.back().text.push_back(fold_case ? lower(c) : c);
  };
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '\\') {
      if (i + 1 == raw.size()) return make_error("trailing \"\\\" in the " + std::string(what));
      add_text(raw[++i]);
    } else if (c == '*') {
      // Runs of "*" collapse into one wildcard, which loses nothing since a wildcard takes any
      // length.
      if (parts.empty() || parts.back().kind != Part::Wildcard) {
        parts.push_back(Part{Part::Wildcard, {}});
      }
    } else if (c == ':' && i + 1 < raw.size() && is_name_start(raw[i + 1])) {
      size_t end = i + 1;
      while (end < raw.size() && is_name_char(raw[end])) ++end;
      std::string name(raw.substr(i + 1, end - i - 1));
      // Segment names are case-sensitive and must be unique within one component; the same name in
      // two components is allowed.
      if (!names.insert(name).second) {
        return make_error("duplicate group name \"" + name + "\" in the " + std::string(what));
      }
      parts.push_back(Part{Part::Segment, std::move(name)});
      i = end - 1;
    } else if (c == '(' || c == ')' || c == '{' || c == '}' || c == '+' || c == '?') {
      return make_error("unsupported \"" + std::string(1, c) + "\" in the " + std::string(what));
    } else {
      add_text(c);
    }
  }
  // An empty raw component yields no parts, which match only an empty value.
  return parts;
}

bool is_special_scheme(std::string_view s) {
  return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

std::string_view default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return "80";
  if (scheme == "https" || scheme == "wss") return "443";
  if (scheme == "ftp") return "21";
  return {};
}

// Matches the parts against the whole of s. A segment takes one or more characters other than
// `segment_stop` (none when it is '\0').
bool match_parts(const std::vector<Part>& parts, std::string_view s, char segment_stop) {
  const size_t n = s.size();
  // memo[i * (n + 1) + pos]: 0 unknown, 1 no, 2 yes
  std::vector<uint8_t> memo((parts.size() + 1) * (n + 1), 0);
  // go(i, pos) tells whether parts i onward match s from pos to its end; the memo computes each
  // pair once, so wildcards and segments backtrack without exponential cost.
  std::function<bool(size_t, size_t)> go = [&](size_t i, size_t pos) -> bool {
    if (i == parts.size()) return pos == n;
    uint8_t& m = memo[i * (n + 1) + pos];
    if (m != 0) return m == 2;
    bool ok = false;
    const Part& part = parts[i];
    switch (part.kind) {
      case Part::Text:
        ok = s.substr(pos, part.text.size()) == part.text && go(i + 1, pos + part.text.size());
        break;
      case Part::Wildcard:
        for (size_t end = pos; end <= n && !ok; ++end) ok = go(i + 1, end);
        break;
      case Part::Segment:
        for (size_t end = pos + 1; end <= n && !ok; ++end) {
          // The character just taken is checked, so a segment never holds the stop: for [Text
          // "/a/", Segment] against "/a/b/c" the segment can take "b" but halts before "/c", and
          // the match fails.
          if (segment_stop != '\0' && s[end - 1] == segment_stop) break;
          ok = go(i + 1, end);
        }
        break;
    }
    m = ok ? 2 : 1;
    return ok;
  };
  return go(0, 0);
}

}  // namespace

UrlComponents url_components(const Url& url) {
  UrlComponents c;
  c.protocol = url.scheme();
  c.hostname = url.host();
  // port stays empty when the Url holds none, which is what an unwritten pattern port compares
  // against.
  if (url.port()) c.port = std::to_string(*url.port());
  c.pathname = url.path();
  c.search = url.query();
  c.hash = url.fragment();
  // User information sits between "://" and the last "@" of the authority.
  const std::string& href = url.href();
  const size_t start = href.find("://");
  if (start != std::string::npos) {
    const std::string_view rest = std::string_view(href).substr(start + 3);
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    const size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
      const std::string_view userinfo = authority.substr(0, at);
      const size_t colon = userinfo.find(':');
      c.username = std::string(userinfo.substr(0, colon));
      if (colon != std::string_view::npos) c.password = std::string(userinfo.substr(colon + 1));
    }
  }
  return c;
}

Result<UrlPattern> UrlPattern::parse(std::string_view source) {
  // The first literal "://" ends the protocol, which must be non-empty and free of unescaped "/",
  // "?" and "#".
  const size_t scheme_end = source.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0 ||
      find_unescaped(source.substr(0, scheme_end), "/?#") != std::string_view::npos) {
    return make_error("URL pattern \"" + std::string(source) +
                      "\" does not begin with a protocol and \"://\"");
  }
  std::array<std::optional<std::string_view>, Count> raw;
  raw[Protocol] = source.substr(0, scheme_end);

  const std::string_view rest = source.substr(scheme_end + 3);
  const size_t authority_end = std::min(find_unescaped(rest, "/?#"), rest.size());
  std::string_view authority = rest.substr(0, authority_end);

  // The last unescaped "@" ends the user information, so any earlier "@" belongs to it.
  const size_t at = rfind_unescaped(authority, '@');
  if (at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    const size_t colon = find_separator_colon(userinfo);
    raw[Username] = userinfo.substr(0, colon);
    if (colon != std::string_view::npos) raw[Password] = userinfo.substr(colon + 1);
    authority = authority.substr(at + 1);
  }
  size_t port_colon = std::string_view::npos;
  // A bracketed IPv6 host keeps its brackets in the hostname, and only ":port" may follow the "]".
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return make_error("unclosed \"[\" in the hostname");
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return make_error("text after the IPv6 hostname");
      port_colon = close + 1;
    }
  } else {
    port_colon = find_separator_colon(authority);
  }
  raw[Hostname] = authority.substr(0, port_colon);
  if (port_colon != std::string_view::npos) raw[Port] = authority.substr(port_colon + 1);

  std::string_view tail = rest.substr(authority_end);
  // The hash is split off before the search, so a "?" after "#" stays in the hash.
  const size_t hash_at = find_unescaped(tail, "#");
  if (hash_at != std::string_view::npos) {
    raw[Hash] = tail.substr(hash_at + 1);
    tail = tail.substr(0, hash_at);
  }
  const size_t search_at = find_unescaped(tail, "?");
  if (search_at != std::string_view::npos) {
    raw[Search] = tail.substr(search_at + 1);
    tail = tail.substr(0, search_at);
  }
  // An empty path stays unwritten and so unchecked, unless a search or hash implies one below; an
  // empty "?" or "#" part is written and matches only an empty value.
  if (!tail.empty()) raw[Pathname] = tail;

  UrlPattern pattern;
  pattern.source_ = std::string(source);
  static constexpr std::array<std::string_view, Count> kNames = {
      "protocol", "username", "password", "hostname", "port", "pathname", "search", "hash"};
  for (size_t i = 0; i < Count; ++i) {
    if (!raw[i]) continue;
    auto parts = compile_component(*raw[i], kNames[i], i == Protocol || i == Hostname);
    if (!parts) return parts.error();
    pattern.components_[i] = std::move(parts).value();
  }

  // Components implied by later ones.
  auto literal = [](std::string text) {
    return std::vector<Part>{Part{Part::Text, std::move(text)}};
  };
  auto literal_text = [&](Index i) -> std::optional<std::string> {
    const Component& c = pattern.components_[i];
    if (!c) return std::nullopt;
    if (c->empty()) return std::string();
    if (c->size() == 1 && c->front().kind == Part::Text) return c->front().text;
    return std::nullopt;
  };
  const std::optional<std::string> protocol = literal_text(Protocol);
  if (!pattern.components_[Pathname] && (raw[Search] || raw[Hash])) {
    pattern.components_[Pathname] = literal(protocol && is_special_scheme(*protocol) ? "/" : "");
  }
  if (!pattern.components_[Search] && raw[Hash]) pattern.components_[Search] = literal("");
  // A pattern that names a host names its port too: none written means the default port.
  if (!pattern.components_[Port]) pattern.components_[Port] = literal("");

  if (const std::optional<std::string> port = literal_text(Port)) {
    for (const char c : *port) {
      // Only a literal port is checked for digits; one with a wildcard or segment is left as
      // compiled.
      if (c < '0' || c > '9') return make_error("invalid port \"" + *port + "\"");
    }
    if (protocol && !port->empty() && *port == default_port(*protocol)) {
      pattern.components_[Port] = literal("");
    }
  }
  return pattern;
}

bool UrlPattern::matches(const UrlComponents& url) const {
  const std::array<const std::string*, Count> values = {&url.protocol, &url.username, &url.password,
                                                        &url.hostname, &url.port,     &url.pathname,
                                                        &url.search,   &url.hash};
  for (size_t i = 0; i < Count; ++i) {
    if (!components_[i]) continue;
    // Segments stop at "/" in the pathname and at "." in the hostname; elsewhere they may take any
    // characters.
    const char stop = i == Pathname ? '/' : i == Hostname ? '.' : '\0';
    // Each held component must match its whole value; the first one that fails ends the check.
    if (!match_parts(*components_[i], *values[i], stop)) return false;
  }
  return true;
}

}  // namespace velmar::access
