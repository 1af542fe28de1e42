/*
 * Builds the Content-Security-Policy header value for one locally served page. A configured
 * policy, given either as text or as a directive map, is normalised into a name-ordered map.
 * Unless the keep setting freezes a directive, each script or style placeholder in the page is
 * replaced by a fresh random nonce. Those nonces, plus the content set's script hashes, are then
 * added as sources to script-src or style-src, and the map is rendered back to text. The page text
 * is edited in place, so the caller must send the edited page together with the returned header.
 */
#include "host/page_policy.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

namespace velmar::host {

namespace {

// Returns an empty view when the text is all whitespace, so a piece like " ; " yields no tokens
// and is dropped by the caller.
std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f";
  const size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

// Needs both the algorithm prefix and a closing quote, so "'sha256-" alone qualifies but
// "sha256-x" does not.
bool is_hash_source(std::string_view source) {
  if (source.size() < 2 || source.back() != '\'') return false;
  return source.starts_with("'sha256-") || source.starts_with("'sha384-") ||
         source.starts_with("'sha512-");
}

// Replaces each placeholder in turn by a fresh nonce and returns the nonces in page order.
Result<std::vector<std::string>> fill_nonces(std::string& page, std::string_view placeholder,
                                             const RandomSource& random) {
  // Searching resumes after the inserted nonce, so a nonce is never searched again. If the random
  // source fails part way, the earlier placeholders in `page` are already replaced.
  std::vector<std::string> nonces;
  size_t pos = 0;
  while ((pos = page.find(placeholder, pos)) != std::string::npos) {
    Result<std::string> nonce = draw_nonce(random);
    if (!nonce) return nonce.error();
    page.replace(pos, placeholder.size(), *nonce);
    pos += nonce->size();
    nonces.push_back(std::move(*nonce));
  }
  return nonces;
}

void add_sources(PolicyMap& policy, std::string_view directive,
                 const std::vector<std::string>& nonces, const std::vector<std::string>& hashes) {
  // With nothing to add, a directive absent from the policy stays absent, rather than appearing
  // with only 'self'.
  if (nonces.empty() && hashes.empty()) return;
  // operator[] creates the directive when the policy lacks it, so it then holds 'self' plus the
  // new sources.
  std::vector<std::string>& sources = policy[std::string(directive)];
  if (std::find(sources.begin(), sources.end(), "'self'") == sources.end())
    sources.emplace_back("'self'");
  // Each nonce becomes a source such as 'nonce-123'. Hashes are appended as given, already quoted.
  for (const std::string& nonce : nonces) sources.push_back("'nonce-" + nonce + "'");
  sources.insert(sources.end(), hashes.begin(), hashes.end());
}

}  // namespace

PolicyMap policy_from_text(std::string_view text) {
  PolicyMap policy;
  size_t start = 0;
  // Uses <= so that the final piece after the last ";" is read. A trailing ";" only adds an empty
  // piece.
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = trim(text.substr(start, end - start));
    start = end + 1;

    std::vector<std::string> tokens;
    size_t at = 0;
    // Only ' ' splits tokens here; a tab inside a piece stays part of a token.
    while (at <= piece.size()) {
      size_t space = piece.find(' ', at);
      if (space == std::string_view::npos) space = piece.size();
      if (space > at) tokens.emplace_back(piece.substr(at, space - at));
      at = space + 1;
    }
    if (tokens.empty()) continue;
    std::string name = std::move(tokens.front());
    tokens.erase(tokens.begin());
    // try_emplace leaves an existing entry untouched, so the first occurrence of a directive wins.
    policy.try_emplace(std::move(name), std::move(tokens));
  }
  return policy;
}

PolicyMap to_policy_map(const config::ContentSecurityPolicy& policy) {
  return std::visit(
      [](const auto& value) -> PolicyMap {
        // The policy setting holds either raw text, which is parsed, or a ready map, which is
        // copied as is.
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>)
          return policy_from_text(value);
        else
          return value;
      },
      policy);
}

std::string render_policy(const PolicyMap& policy) {
  std::string out;
  for (const auto& [directive, sources] : policy) {
    if (!out.empty()) out += "; ";
    out += directive;
    for (const std::string& source : sources) {
      out += ' ';
      out += source;
    }
  }
  return out;
}

bool keeps_directive_unchanged(const config::KeepPagePolicyUnchanged& keep,
                               std::string_view directive) {
  // The bool form applies to every directive; the list form needs an exact name match.
  if (const bool* all = std::get_if<bool>(&keep)) return *all;
  const auto& listed = std::get<std::vector<std::string>>(keep);
  return std::find(listed.begin(), listed.end(), directive) != listed.end();
}

Result<std::string> draw_nonce(const RandomSource& random) {
  std::array<uint8_t, 8> bytes{};
  if (!random) return make_error("no random source");
  // The 8 bytes are copied into the integer in host byte order. The decimal result has at most 20
  // digits.
  if (Result<void> drawn = random(bytes); !drawn) return drawn.error();
  uint64_t value = 0;
  std::memcpy(&value, bytes.data(), bytes.size());
  return std::to_string(value);
}

Result<std::string> apply_page_policy(std::string& page,
                                      const config::ContentSecurityPolicy& policy,
                                      const config::KeepPagePolicyUnchanged& keep,
                                      std::span<const std::string> hashes,
                                      const RandomSource& random) {
  PolicyMap map = to_policy_map(policy);
  std::vector<std::string> script_hashes;
  for (const std::string& hash : hashes) {
    if (is_hash_source(hash)) script_hashes.push_back(hash);
  }
  // Empty, so style-src only gains 'self' and nonces, and only when the page has style
  // placeholders.
  const std::vector<std::string> style_hashes;  // the content set keeps no style hashes

  const std::pair<std::string_view, std::string_view> kinds[] = {
      {"script-src", kScriptNoncePlaceholder}, {"style-src", kStyleNoncePlaceholder}};
  for (const auto& [directive, placeholder] : kinds) {
    if (keeps_directive_unchanged(keep, directive)) continue;
    Result<std::vector<std::string>> nonces = fill_nonces(page, placeholder, random);
    if (!nonces) return nonces.error();
    add_sources(map, directive, *nonces, directive == "script-src" ? script_hashes : style_hashes);
  }
  return render_policy(map);
}

}  // namespace velmar::host
