// The local content scheme: a request address from the engine, turned into a content key and
// looked up in an embedded content set, then answered.
// Input: the request address ("http://halvo.localhost/docs/guide" or "halvo://localhost/...").
#include <map>
#include <string>

#include "embedded_content.hpp"
#include "fuzz_support.hpp"
#include "host/bridge/text.hpp"
#include "host/local_content.hpp"
#include "support/map_content.hpp"

namespace velmar {
// The fixture sets embedded by fuzz/CMakeLists.txt.
std::unique_ptr<ContentSet> fuzz_sample_content();
// The set that check_served serves with a content security policy attached.
std::unique_ptr<ContentSet> fuzz_policy_content();
}  // namespace velmar

using namespace velmar;
using namespace velmar::host;

namespace {

// Built on the first call to sets() and reused by every later input.
struct Sets {
  std::unique_ptr<ContentSet> sample = fuzz_sample_content();
  std::unique_ptr<ContentSet> policy = fuzz_policy_content();
  // Without "index.html", so that a lookup can miss.
  MapContent small{{{"/app.js", "export {}"},
                    {"/a b/\xC3\xA9.txt", "accent"},
                    {"/..", "dots"},
                    {"/docs.html", "<p>docs</p>"},
                    {"/docs/index.html", "<p>index</p>"}}};
};

Sets& sets() {
  static Sets s;
  return s;
}

// The handlers differ only in content and optional policy. random writes i*7+1 (1, 8, 15, ...), so
// any output drawn from it repeats from run to run; sniff never reports a type.
LocalContentHandler handler_for(const ContentSet& content, bool with_policy) {
  LocalContentHandler handler;
  handler.content = &content;
  handler.window_origin = "http://halvo.localhost";
  // The lowercase allow-origin header with "*" tests that check_served still finds exactly one
  // such header, matched case-insensitively and holding the window origin.
  handler.extra_headers = {{"X-Frame-Options", "DENY"}, {"access-control-allow-origin", "*"}};
  if (with_policy) handler.policy = config::ContentSecurityPolicy{"default-src 'self'"};
  handler.random = [](std::span<uint8_t> out) -> Result<void> {
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(i * 7 + 1);
    return {};
  };
  handler.sniff = [](std::span<const uint8_t>) -> std::optional<std::string> { return {}; };
  return handler;
}

// A key starts with a slash, ends with one only when it is the root, has no doubled slash,
// backslash or "." segment, and is unchanged by a second pass.
void check_key(std::string_view path) {
  const std::string key = content_key(path);
  FUZZ_CHECK(key.starts_with('/'));
  FUZZ_CHECK(key == "/" || !key.ends_with('/'));
  FUZZ_CHECK(key.find("//") == std::string::npos && key.find('\\') == std::string::npos);
  FUZZ_CHECK(key.find("/./") == std::string::npos && !key.ends_with("/."));
  FUZZ_CHECK(content_key(key) == key);
}

void check_lookup(const ContentSet& content, std::string_view path) {
  const ContentLookup lookup = look_up_content(content, path);
  FUZZ_CHECK(fuzz::is_utf8(lookup.decoded_path));
  if (lookup.found) {
    const std::optional<std::vector<uint8_t>> bytes = content.get(lookup.found->key);
    FUZZ_CHECK(bytes && *bytes == lookup.found->bytes);
    const std::string& p = lookup.decoded_path;
    // A hit must come from one of these candidates: in the small set, either "/docs.html" or
    // "/docs/index.html" satisfies a lookup of "/docs".
    const std::string candidates[] = {p, p + ".html", p + "/index.html", "index.html"};
    bool from_candidate = false;
    for (const std::string& c : candidates) from_candidate |= content_key(c) == lookup.found->key;
    FUZZ_CHECK(from_candidate);
  } else {
    // A miss means that no candidate is in the set, the index page included.
    FUZZ_CHECK(!content.get("/index.html"));
  }
}

// Status must be 200 or 500, with one allow-origin and one content-type header; a 500 body starts
// with "asset not found: ".
void check_served(const LocalContentHandler& handler, std::string_view url) {
  const HttpResponse response = serve_local_content(handler, url);
  FUZZ_CHECK(response.status == 200 || response.status == 500);
  size_t origins = 0, types = 0;
  for (const auto& [name, value] : response.headers) {
    if (bridge::iequals(name, "Access-Control-Allow-Origin")) {
      ++origins;
      FUZZ_CHECK(value == handler.window_origin);
    }
    if (bridge::iequals(name, "Content-Type")) ++types;
  }
  FUZZ_CHECK(origins == 1 && types == 1);
  if (response.status == 500) {
    const std::string body(response.body.begin(), response.body.end());
    FUZZ_CHECK(body.starts_with("asset not found: "));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  const std::string url = to_custom_scheme_form(text, "http");
  if (text.starts_with("http://halvo.")) {
    FUZZ_CHECK(url == "halvo://" + std::string(text.substr(13)));
  } else {
    FUZZ_CHECK(url == text);
  }

  std::string_view path = url;
  // Query and fragment are cut off, and the kLocalRoot prefix is removed when present, before the
  // key checks.
  path = path.substr(0, path.find_first_of("?#"));
  if (path.starts_with(kLocalRoot)) path.remove_prefix(kLocalRoot.size());
  check_key(path);

  Sets& s = sets();
  // Each input is looked up in the sample set and the small set, then served from the policy set
  // with a policy and from the small set without one.
  check_lookup(*s.sample, path);
  check_lookup(s.small, path);
  check_served(handler_for(*s.policy, true), url);
  check_served(handler_for(s.small, false), url);
  return 0;
}
