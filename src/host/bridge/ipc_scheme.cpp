#include "host/bridge/ipc_scheme.hpp"

#include <utility>

#include <nlohmann/json.hpp>

#include "host/bridge/media_type.hpp"
#include "host/bridge/text.hpp"

namespace velmar::host {

using namespace bridge;

namespace {

constexpr std::string_view kOctetStream = "application/octet-stream";
constexpr std::string_view kJson = "application/json";
constexpr std::string_view kTextPlain = "text/plain";

// The path of a URL text: after the scheme and authority, before any query or fragment.
std::string_view url_path(std::string_view url) {
  size_t colon = url.find(':');
  if (colon == std::string_view::npos) return {};
  std::string_view rest = url.substr(colon + 1);
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    size_t end = rest.find_first_of("/?#");
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
  }
  return rest.substr(0, rest.find_first_of("?#"));
}

// The header must be present, visible ASCII and a decimal unsigned 32-bit number. `name` is used
// in the missing-header message and `word` in the others. "42" gives 42, while "-1" and
// "4294967296" both fail.
Result<uint32_t> identifier_header(const HeaderList& headers, std::string_view name,
                                   std::string_view word) {
  auto value = find_header(headers, name);
  if (!value) return make_error("missing " + std::string(name) + " header");
  if (!is_visible_ascii(*value)) {
    return make_error("Halvo " + std::string(word) + " header value must be a string");
  }
  auto number = parse_decimal_u32(*value);
  if (!number) {
    return make_error("Halvo " + std::string(word) + " header value must be a numeric string");
  }
  return *number;
}

// Access-Control-Expose-Headers lets page script read Halvo-Response on a cross-origin fetch,
// which is how it tells ok from error, since both come with status 200.
HttpResponse with_cross_origin_headers(HttpResponse response) {
  response.headers.emplace_back("Access-Control-Allow-Origin", "*");
  response.headers.emplace_back("Access-Control-Expose-Headers", "Halvo-Response");
  return response;
}

// The replace handler turns invalid UTF-8 inside strings into U+FFFD, so dumping an error value
// does not throw.
std::string dump_json(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string normalize_ipc_url(std::string_view url, std::string_view scheme_word) {
  std::string prefix = std::string(scheme_word) + "://ipc.";
  if (!url.starts_with(prefix)) return std::string(url);
  return "ipc://" + std::string(url.substr(prefix.size()));
}

Result<BridgeRequest> parse_ipc_request(const HttpRequest& request) {
  BridgeRequest out;
  // The leading slash is dropped before percent-decoding. Bytes that decode to ill-formed UTF-8
  // become U+FFFD, so cmd is always well-formed UTF-8.
  std::string_view path = url_path(request.url);
  if (path.starts_with('/')) path.remove_prefix(1);
  out.cmd = utf8_lossy(percent_decode(path));

  // A missing Content-Type, or one that is not visible ASCII, falls back to octet-stream. A
  // visible value that fails to parse is an error.
  MediaType content_type{"application", "octet-stream", {}};
  if (auto value = find_header(request.headers, "Content-Type");
      value && is_visible_ascii(*value)) {
    auto parsed = MediaType::parse(*value);
    if (!parsed) return make_error("unknown content type");
    content_type = std::move(*parsed);
  }

  // These checks run in a fixed order, so when several headers are wrong the page sees the message
  // of the first one.
  auto key = find_header(request.headers, "Halvo-Invoke-Key");
  if (!key) return make_error("missing Halvo-Invoke-Key header");
  if (!is_visible_ascii(*key)) return make_error("Halvo invoke key header value must be a string");
  out.invoke_key = std::string(*key);

  auto origin = find_header(request.headers, "Origin");
  if (!origin) return make_error("missing Origin header");
  if (!is_visible_ascii(*origin)) return make_error("Origin header value must be a string");
  auto url = parse_origin(*origin);
  if (!url) return make_error("Origin header is not a valid URL");
  out.url = std::move(*url);

  auto callback = identifier_header(request.headers, "Halvo-Callback", "callback");
  if (!callback) return callback.error();
  out.callback = *callback;
  auto error = identifier_header(request.headers, "Halvo-Error", "error");
  if (!error) return error.error();
  out.error = *error;

  // serialize keeps parameters, so "application/json; charset=utf-8" becomes
  // "application/json;charset=utf-8", matches neither branch and is refused. "Application/JSON" is
  // lower-cased by parse and does match.
  std::string type = content_type.serialize();
  if (type == kOctetStream) {
    out.body = request.body;
  } else if (type == kJson) {
    try {
      // The JSON library's parse message becomes the error text, which serve_ipc_request sends
      // with status 500.
      out.body = nlohmann::json::parse(request.body.begin(), request.body.end());
    } catch (const nlohmann::json::exception& e) {
      return make_error(e.what());
    }
  } else {
    return make_error("content type " + type + " is not implemented");
  }
  // All headers are kept, including the ones consumed above.
  out.headers = request.headers;
  return out;
}

// The status is always 200: JSON and raw replies are "ok", an ErrorReply is "error" with its value
// dumped as a JSON body. Raw bytes are the only octet-stream case.
HttpResponse reply_response(BridgeReply reply) {
  HttpResponse response = make_response(200);
  std::string_view status = "ok", type = kJson;
  if (auto* json = std::get_if<JsonReply>(&reply)) {
    response.body.assign(json->json.begin(), json->json.end());
  } else if (auto* raw = std::get_if<RawReply>(&reply)) {
    type = kOctetStream;
    response.body = std::move(raw->bytes);
  } else {
    status = "error";
    std::string text = dump_json(std::get<ErrorReply>(reply).value);
    response.body.assign(text.begin(), text.end());
  }
  response.headers.emplace_back("Halvo-Response", std::string(status));
  response.headers.emplace_back("Content-Type", std::string(type));
  return response;
}

void serve_ipc_request(const HttpRequest& request, bool webview_available, const Admission& admit,
                       Responder respond) {
  // A preflight is answered before any other check, allowing any request header.
  if (request.method == "OPTIONS") {
    HttpResponse response = make_response(200);
    response.headers.emplace_back("Access-Control-Allow-Headers", "*");
    respond(with_cross_origin_headers(std::move(response)));
    return;
  }
  if (request.method != "POST") {
    respond(with_cross_origin_headers(
        text_response(405, "only POST and OPTIONS are allowed", kTextPlain)));
    return;
  }
  // This is checked before parsing, so a request whose web view is gone gets this message even
  // when it is also malformed.
  if (!webview_available) {
    respond(with_cross_origin_headers(
        text_response(500, "failed to acquire webview reference", kTextPlain)));
    return;
  }
  auto parsed = parse_ipc_request(request);
  if (!parsed) {
    respond(with_cross_origin_headers(text_response(500, parsed.error().message, kTextPlain)));
    return;
  }
  // `respond` is moved into the replier here; nothing after this line may call it.
  Replier replier([respond = std::move(respond)](BridgeReply reply) {
    respond(with_cross_origin_headers(reply_response(std::move(reply))));
  });
  admit(std::move(*parsed), std::move(replier));
}

}  // namespace velmar::host
