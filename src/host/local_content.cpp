/*
 * Serves the app's bundled content for a web view's local requests. serve_local_content strips
 * query and fragment and takes the path under kLocalRoot. build_response resolves that path with
 * look_up_content, which tries fallback names, each normalized through content_key. HTML pages are
 * repaired to valid UTF-8 and, when a policy is configured, get a Content-Security-Policy header
 * from apply_page_policy. Every answer, failures included, carries the configured extra headers
 * and an Access-Control-Allow-Origin of the window's origin, computed once in
 * make_local_content_handler.
 */
#include "host/local_content.hpp"

#include <utility>
#include <vector>

#include "host/bridge/text.hpp"
#include "host/invoke_key.hpp"

namespace velmar::host {

namespace {

// Sets a header, replacing any earlier header of the same name.
void set_header(HeaderList& headers, std::string_view name, std::string value) {
  // Header names compare case-insensitively, so a configured "content-type" is replaced too.
  std::erase_if(headers, [&](const auto& header) { return bridge::iequals(header.first, name); });
  headers.emplace_back(std::string(name), std::move(value));
}

std::optional<Bytes> get_content(const ContentSet& content, std::string_view candidate,
                                 std::string& key) {
  // Writes the normalized key to the out-parameter so the caller keeps the key that matched.
  key = content_key(candidate);
  return content.get(key);
}

HttpResponse failure(HeaderList headers, std::string_view text) {
  HttpResponse response = make_response(500, Bytes(text.begin(), text.end()));
  response.headers = std::move(headers);
  set_header(response.headers, "Content-Type", "text/plain");
  return response;
}

Result<HttpResponse> build_response(const LocalContentHandler& handler, std::string_view path,
                                    HeaderList headers) {
  if (!handler.content) return make_error("no content set");
  ContentLookup lookup = look_up_content(*handler.content, path);
  if (!lookup.found) return make_error("asset not found: " + lookup.decoded_path);

  FoundContent& found = *lookup.found;
  std::optional<std::string> page_policy;
  // The check is on the matched key, so a request for "docs" served from "docs/index.html" is
  // treated as a page.
  if (found.key.ends_with(".html")) {
    std::string page = bridge::utf8_lossy(
        std::string_view(reinterpret_cast<const char*>(found.bytes.data()), found.bytes.size()));
    if (handler.policy) {
      const std::vector<std::string> hashes = handler.content->script_hashes(found.key);
      // The matched key's script hashes and the handler's random source go to the policy step; its
      // error fails the whole request.
      Result<std::string> policy = apply_page_policy(
          page, *handler.policy, handler.keep_policy_unchanged, hashes, handler.random);
      if (!policy) return policy.error();
      page_policy = std::move(*policy);
    }
    // The body becomes the repaired text even when no policy is configured.
    found.bytes.assign(page.begin(), page.end());
  }

  // The media type is chosen from the decoded request path and the final body bytes.
  set_header(headers, "Content-Type",
             choose_media_type(lookup.decoded_path, found.bytes, handler.sniff));
  if (page_policy) set_header(headers, "Content-Security-Policy", std::move(*page_policy));
  HttpResponse response = make_response(200, std::move(found.bytes));
  response.headers = std::move(headers);
  return response;
}

}  // namespace

std::string_view scheme_word(bool use_https_scheme) {
  return use_https_scheme ? "https" : "http";
}

std::string local_origin_address(bool use_https_scheme) {
  return std::string(scheme_word(use_https_scheme)) + "://" + std::string(kLocalContentHost);
}

std::string window_origin(const Url& creation_url, bool use_https_scheme) {
  const std::string& scheme = creation_url.scheme();
  if (scheme == "data") return "null";
  if (scheme == "http" || scheme == "https") return creation_url.origin();
  return std::string(scheme_word(use_https_scheme)) + "://" + scheme + ".localhost";
}

std::string to_custom_scheme_form(std::string_view url, std::string_view word) {
  std::string prefix = std::string(word) + "://" + std::string(kLocalScheme) + ".";
  // Only a url beginning with the word, "://", kLocalScheme and a dot is rewritten, into
  // kLocalScheme followed by "://" and the rest.
  if (!url.starts_with(prefix)) return std::string(url);
  return std::string(kLocalScheme) + "://" + std::string(url.substr(prefix.size()));
}

std::string content_key(std::string_view path) {
  std::string key;
  size_t start = 0;
  // Looping until start passes the size lets the last part be read. Both slash kinds separate
  // parts, and empty and "." parts are dropped, so "a//./b\\c" gives "/a/b/c" and an empty path
  // gives "/".
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") {
      key += '/';
      key += part;
    }
    start = end + 1;
  }
  return key.empty() ? "/" : key;
}

ContentLookup look_up_content(const ContentSet& content, std::string_view request_path) {
  // Only one trailing slash is dropped, and before decoding.
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  std::string path = bridge::utf8_lossy(percent_decode(request_path));
  if (path.empty())
    path = "index.html";
  else if (path.front() == '/')
    path.erase(0, 1);

  // Each miss would be a debug-level "Asset `{path}` not found; fallback to ..." diagnostic;
  // this program installs no log sink, so none is written.
  const std::string candidates[] = {path, path + ".html", path + "/index.html", "index.html"};
  // decoded_path keeps the decoded request path, not the matched key; it is used for the not-found
  // message and the media type.
  ContentLookup lookup{path, std::nullopt};
  // For "docs" the candidates are "docs", "docs.html", "docs/index.html" and then the root
  // "index.html", so an unmatched path falls back to the root page.
  for (const std::string& candidate : candidates) {
    std::string key;
    if (std::optional<Bytes> bytes = get_content(content, candidate, key)) {
      lookup.found = FoundContent{std::move(key), std::move(*bytes)};
      break;
    }
  }
  return lookup;
}

LocalContentHandler make_local_content_handler(const config::AppSettings& settings,
                                               const ContentSet& content, const Url& creation_url,
                                               bool use_https_scheme) {
  LocalContentHandler handler;
  // Only the address is kept, so the content set must outlive the handler.
  handler.content = &content;
  handler.window_origin = window_origin(creation_url, use_https_scheme);
  if (settings.response_headers) handler.extra_headers = *settings.response_headers;
  handler.policy = settings.content_security_policy;
  handler.keep_policy_unchanged = settings.keep_page_policy_unchanged;
  handler.random = os_random;
  handler.sniff = sniff_with_libmagic;
  return handler;
}

HttpResponse serve_local_content(const LocalContentHandler& handler, std::string_view url) {
  // Query and fragment are cut before the root prefix is checked. A url outside kLocalRoot yields
  // an empty path, which look_up_content serves as index.html.
  const size_t cut = url.find_first_of("?#");
  if (cut != std::string_view::npos) url = url.substr(0, cut);
  const std::string_view path =
      url.starts_with(kLocalRoot) ? url.substr(kLocalRoot.size()) : std::string_view();

  HeaderList headers = handler.extra_headers;
  // Set after copying the configured headers, so it overrides a configured header of the same
  // name.
  set_header(headers, "Access-Control-Allow-Origin", handler.window_origin);

  Result<HttpResponse> response = build_response(handler, path, headers);
  // build_response took a copy of the headers, so the 500 answer still carries them, origin header
  // included.
  if (!response) return failure(std::move(headers), response.error().message);
  return std::move(*response);
}

}  // namespace velmar::host
