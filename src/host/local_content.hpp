// The local content scheme: the application's own content set served under halvo://localhost,
// one handler per web view.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/app_settings.hpp"
#include "embedded_content.hpp"
#include "host/bridge/http.hpp"
#include "host/bridge_types.hpp"
#include "host/content_type.hpp"
#include "host/page_policy.hpp"
#include "lib/result.hpp"
#include "lib/url.hpp"

namespace velmar::host {

inline constexpr std::string_view kLocalScheme = "halvo";
inline constexpr std::string_view kLocalContentHost = "halvo.localhost";
// The internal name of the root of the local origin.
inline constexpr std::string_view kLocalRoot = "halvo://localhost";

// "http", or "https" when the web view's useHttpsScheme setting is on.
std::string_view scheme_word(bool use_https_scheme);
// The local origin address: "http://halvo.localhost" (or the https form).
std::string local_origin_address(bool use_https_scheme);

// The origin sent with every local response of a web view, from the URL it was created with:
// "null" for a data URL, the serialised origin for http(s), "{word}://{scheme}.localhost" for
// any other scheme.
std::string window_origin(const Url& creation_url, bool use_https_scheme);

// The address form a web view on Windows uses, "{word}://halvo.{rest}", turned into the
// custom-scheme form "halvo://{rest}". Any other text comes back unchanged.
std::string to_custom_scheme_form(std::string_view url, std::string_view word);

// The normalised form under which the content set is searched: "/" first, "/" and "\" both
// separate parts, empty and "." parts dropped, ".." kept, no trailing "/" (the root is "/").
std::string content_key(std::string_view path);

struct FoundContent {
  std::string key;  // the content key that was found
  Bytes bytes;
};

// Looks the request path up: one trailing "/" removed, percent-decoded (ill-formed UTF-8 becomes
// U+FFFD), "index.html" when empty else one leading "/" removed; then the path, path.html,
// path/index.html and index.html are tried in turn. `decoded_path` is the path after those steps
// (the one named in the not-found text and typed by ending).
struct ContentLookup {
  std::string decoded_path;
  std::optional<FoundContent> found;
};
ContentLookup look_up_content(const ContentSet& content, std::string_view request_path);

// Everything one web view's handler keeps. Immutable once made; serving reads it only.
struct LocalContentHandler {
  const ContentSet* content = nullptr;  // outlives the handler (the shell owns it)
  std::string window_origin;
  HeaderList extra_headers;  // responseHeaders
  std::optional<config::ContentSecurityPolicy> policy;
  config::KeepPagePolicyUnchanged keep_policy_unchanged = false;
  RandomSource random;  // nonces
  Sniffer sniff;        // media types
};

// The handler for a web view created with `creation_url`, from the compiled-in settings, drawing
// nonces from the operating system and sniffing with libmagic.
LocalContentHandler make_local_content_handler(const config::AppSettings& settings,
                                               const ContentSet& content, const Url& creation_url,
                                               bool use_https_scheme);

// Answers one request, given its URL in the custom-scheme form. Always a response: 200 with the
// content, or 500 "text/plain" with the failure's text ("asset not found: {path}" when nothing
// matches). Every response starts with the extra headers, then Access-Control-Allow-Origin with
// the window origin; the shell's own headers replace extra headers of the same name. The engine
// layer answers a request it cannot read with make_response(400) ("Bad Request", no body) and
// does not call this.
HttpResponse serve_local_content(const LocalContentHandler& handler, std::string_view url);

}  // namespace velmar::host
