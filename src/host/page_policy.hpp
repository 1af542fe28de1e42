// The content security policy sent with a locally served page, with fresh nonces for the page's
// placeholders and the content set's inline-script hashes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_settings.hpp"
#include "lib/result.hpp"

namespace velmar::host {

inline constexpr std::string_view kScriptNoncePlaceholder = "__HALVO_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__HALVO_STYLE_NONCE__";

// Directive name -> sources. Iterated in name order.
using PolicyMap = std::map<std::string, std::vector<std::string>>;

// Fills the buffer with random bytes (the operating system's generator in the product).
using RandomSource = std::function<Result<void>(std::span<uint8_t>)>;

// A policy text cut at each ";", each piece trimmed and cut at single spaces: the first token
// names the directive, the rest are its sources. Empty pieces and empty tokens carry nothing and
// are dropped; when a directive comes twice the first one counts, as in a browser.
PolicyMap policy_from_text(std::string_view text);
PolicyMap to_policy_map(const config::ContentSecurityPolicy& policy);

// "{directive} {sources}" per entry (just the name when it has no sources), joined by "; ".
std::string render_policy(const PolicyMap& policy);

// Whether the setting forbids adding sources to the directive.
bool keeps_directive_unchanged(const config::KeepPagePolicyUnchanged& keep,
                               std::string_view directive);

// The decimal form of an unsigned 64-bit number made of 8 random bytes.
Result<std::string> draw_nonce(const RandomSource& random);

// Builds the header value for one page and puts a fresh nonce in place of each placeholder in
// the page text (unless the setting keeps that directive unchanged). `hashes` are the content
// set's hashes for the page; the content set stores hashes of inline scripts only, so every
// "'sha256-...'", "'sha384-...'" or "'sha512-...'" item counts as a script hash and anything else
// is ignored. Fails only when the random source fails.
Result<std::string> apply_page_policy(std::string& page,
                                      const config::ContentSecurityPolicy& policy,
                                      const config::KeepPagePolicyUnchanged& keep,
                                      std::span<const std::string> hashes,
                                      const RandomSource& random);

}  // namespace velmar::host
