// The request scheme: one intercepted HTTP request from a page, as the engine layer hands it over.
// Input: "METHOD URL\n", then "Name: value" header lines up to an empty line, then the body.
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "host/bridge/ipc_scheme.hpp"
#include "host/bridge/text.hpp"

using namespace velmar;
using namespace velmar::host;
using velmar::fuzz::take_line;

namespace {

HttpRequest read_request(std::string_view text) {
  HttpRequest request;
  std::string_view first = take_line(text);
  const size_t space = first.find(' ');
  request.method = std::string(first.substr(0, space));
  if (space != std::string_view::npos) request.url = std::string(first.substr(space + 1));
  while (!text.empty()) {
    std::string_view line = take_line(text);
    if (line.empty()) break;
    const size_t colon = line.find(':');
    std::string_view name = line.substr(0, colon);
    // A header line without a colon keeps its whole text as the name and an empty value.
    std::string_view value =
        colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
    if (value.starts_with(' ')) value.remove_prefix(1);
    request.headers.emplace_back(std::string(name), std::string(value));
  }
  // Everything after the blank line, newlines included, is the body.
  request.body.assign(text.begin(), text.end());
  return request;
}

// The decimal number a callback or error header holds, read independently of the parser.
std::optional<uint32_t> decimal(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  // Strips leading zeros but keeps the last digit, so "+007" reads as 7 and "000" as 0 rather than
  // empty.
  text.remove_prefix(std::min(text.find_first_not_of('0'), text.size() - 1));
  // More than ten digits always exceeds 32 bits, and rejecting them here keeps stoull from
  // overflowing.
  if (text.size() > 10) return std::nullopt;
  const uint64_t value = std::stoull(std::string(text));
  if (value > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(value);
}

// A failed parse must say why. A successful one keeps the headers as sent and needs all four
// headers present with visible ASCII values; the key is copied verbatim, and the callback and
// error numbers match the independent reading above.
void check_parsed(const HttpRequest& request, const Result<BridgeRequest>& parsed) {
  if (!parsed) {
    FUZZ_CHECK(!parsed.error().message.empty());
    return;
  }
  const BridgeRequest& out = *parsed;
  FUZZ_CHECK(fuzz::is_utf8(out.cmd));
  FUZZ_CHECK(out.headers == request.headers);
  for (const char* name : {"Halvo-Invoke-Key", "Origin", "Halvo-Callback", "Halvo-Error"}) {
    auto value = find_header(request.headers, name);
    FUZZ_CHECK(value && bridge::is_visible_ascii(*value));
  }
  // The header was found above, so it is present here.
  FUZZ_CHECK(out.invoke_key == *find_header(request.headers, "Halvo-Invoke-Key"));
  FUZZ_CHECK(decimal(*find_header(request.headers, "Halvo-Callback")) == out.callback);
  FUZZ_CHECK(decimal(*find_header(request.headers, "Halvo-Error")) == out.error);
  // The origin is a URL that parses again to itself.
  auto again = Url::parse(out.url.href());
  FUZZ_CHECK(again && *again == out.url);
  // Raw bodies pass through unchanged.
  if (const auto* bytes = std::get_if<Bytes>(&out.body)) {
    FUZZ_CHECK(*bytes == request.body);
  } else {
    // A JSON body survives being written out and read back.
    const auto& json = std::get<nlohmann::json>(out.body);
    const std::string text = json.dump();
    FUZZ_CHECK(nlohmann::json::parse(text) == json);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HttpRequest request = read_request(fuzz::as_text(data, size));

  const std::string normalized = normalize_ipc_url(request.url, "http");
  if (request.url.starts_with("http://ipc.")) {
    FUZZ_CHECK(normalized == "ipc://" + request.url.substr(11));
  } else {
    FUZZ_CHECK(normalized == request.url);
  }
  request.url = normalized;

  const Result<BridgeRequest> parsed = parse_ipc_request(request);
  check_parsed(request, parsed);

  std::vector<HttpResponse> responses;
  std::vector<Replier> repliers;
  std::optional<BridgeRequest> admitted;
  // The first callback receives the admitted request with its replier; the second collects each
  // HTTP response sent.
  serve_ipc_request(
      request, true,
      [&](BridgeRequest r, Replier reply) {
        // A request is admitted at most once.
        FUZZ_CHECK(!admitted);
        admitted = std::move(r);
        repliers.push_back(std::move(reply));
      },
      [&](HttpResponse r) { responses.push_back(std::move(r)); });

  // Every response, errors included, carries the wildcard allow-origin header.
  for (const HttpResponse& response : responses) {
    FUZZ_CHECK(find_header(response.headers, "Access-Control-Allow-Origin") == "*");
  }
  // A preflight gets 200 and other non-POST methods get 405, both without admission; a POST that
  // fails to parse gets 500 with the parser's message as its body.
  if (request.method == "OPTIONS") {
    FUZZ_CHECK(responses.size() == 1 && responses[0].status == 200 && !admitted);
  } else if (request.method != "POST") {
    FUZZ_CHECK(responses.size() == 1 && responses[0].status == 405 && !admitted);
  } else if (!parsed) {
    FUZZ_CHECK(responses.size() == 1 && responses[0].status == 500 && !admitted);
    const std::string body(responses[0].body.begin(), responses[0].body.end());
    FUZZ_CHECK(body == parsed.error().message);
  } else {
    // Admitted with what the parser read; the response waits for the reply, and goes out once.
    FUZZ_CHECK(admitted && responses.empty());
    FUZZ_CHECK(admitted->cmd == parsed->cmd && admitted->callback == parsed->callback);
    repliers[0](JsonReply{"{}"});
    // A second, late reply must be ignored, leaving the single response produced by the first one.
    repliers[0](error_text("late"));
    FUZZ_CHECK(responses.size() == 1 && responses[0].status == 200);
    FUZZ_CHECK(find_header(responses[0].headers, "Halvo-Response") == "ok");
  }
  return 0;
}
