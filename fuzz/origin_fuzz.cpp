// Where a page request comes from: its Origin header or document address parsed as a URL, then
// classified as the application's own local content or a remote origin.
// Input: the address text.
#include <string>

#include "access/admission.hpp"
#include "fuzz_support.hpp"
#include "lib/url.hpp"

using namespace velmar;
using namespace velmar::access;

namespace {

bool has_upper(std::string_view s) {
  return s.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string_view::npos;
}

const OriginRules& frontend_rules() {
  static const OriginRules rules = [] {
    OriginRules r;
    r.frontend_url = *Url::parse("https://dashboard.velmar.example");
    r.content_schemes.insert("myscheme");
    return r;
  }();
  return rules;
}

bool same_site(const Url& a, const Url& b) {
  return a.scheme() == b.scheme() && a.host() == b.host() && a.port() == b.port();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  const Result<Url> parsed = Url::parse(text);
  if (!parsed) {
    FUZZ_CHECK(!parsed.error().message.empty());
    return 0;
  }
  const Url& url = *parsed;
  FUZZ_CHECK(!url.scheme().empty() && !has_upper(url.scheme()));
  FUZZ_CHECK(!has_upper(url.host()));

  // The serialised form reads back as the same URL, part for part.
  const Result<Url> again = Url::parse(url.href());
  FUZZ_CHECK(again && *again == url);
  FUZZ_CHECK(again->scheme() == url.scheme() && again->host() == url.host());
  FUZZ_CHECK(again->port() == url.port() && again->path() == url.path());
  FUZZ_CHECK(again->query() == url.query() && again->fragment() == url.fragment());

  // An origin names the same scheme, host and port.
  const std::string origin = url.origin();
  FUZZ_CHECK((origin == "null") == url.host().empty());
  if (origin != "null") {
    const Result<Url> from_origin = Url::parse(origin);
    FUZZ_CHECK(from_origin && same_site(*from_origin, url));
  }

  const std::string_view local_host = kLocalContentHost;
  const bool local_scheme = url.scheme() == "http" || url.scheme() == "https";
  const RequestOrigin plain = classify_origin(url);
  if (std::holds_alternative<LocalOrigin>(plain)) {
    FUZZ_CHECK(local_scheme && url.host() == local_host);
  } else {
    FUZZ_CHECK(std::get<RemoteOrigin>(plain).url == url);
    FUZZ_CHECK(!(local_scheme && url.host() == local_host));
  }

  const RequestOrigin with_rules = classify_origin(url, frontend_rules());
  if (std::holds_alternative<LocalOrigin>(with_rules)) {
    const std::string& host = url.host();
    FUZZ_CHECK((local_scheme && host == local_host) ||
               same_site(url, *frontend_rules().frontend_url) ||
               (local_scheme && host.starts_with("myscheme.")));
  }
  return 0;
}
