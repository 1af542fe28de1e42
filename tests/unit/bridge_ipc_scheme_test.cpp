/*
 * Exercises the ipc scheme handler end to end. valid_post builds one request that passes every
 * check, and each test changes a header, the method, the body or the URL. serve runs
 * serve_ipc_request and records into Served either the HTTP responses sent at once or the admitted
 * BridgeRequest with its Replier. A request is either answered immediately with an error or
 * preflight response, or admitted with no response until its Replier is called. Other tests call
 * parse_ipc_request directly for body and command decoding, and also cover normalize_ipc_url and
 * reason_phrase.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/bridge/ipc_scheme.hpp"

using namespace velmar::host;

namespace {

// Copies the byte body into a string so error texts and reply bodies can be compared with
// EXPECT_EQ; every byte, including zero, is kept.
std::string body_text(const HttpResponse& r) {
  return std::string(r.body.begin(), r.body.end());
}

std::string header(const HttpResponse& r, std::string_view name) {
  auto v = find_header(r.headers, name);
  return v ? std::string(*v) : std::string("<none>");
}

// The parser needs each of these headers except X-Page, which checks that unrelated headers are
// passed on to the command. The path percent-encodes ':' and '|' so that it decodes to
// plugin:window|title.
HttpRequest valid_post() {
  HttpRequest r;
  r.method = "POST";
  r.url = "ipc://localhost/plugin%3Awindow%7Ctitle";
  r.headers = {{"Content-Type", "application/json"},
               {"Halvo-Invoke-Key", "key"},
               {"Origin", "https://dashboard.example"},
               {"Halvo-Callback", "1"},
               {"Halvo-Error", "2"},
               {"X-Page", "kept"}};
  std::string body = R"({"a":1})";
  r.body.assign(body.begin(), body.end());
  return r;
}

// Removes every header whose stored name matches exactly and then, if a value is given, appends
// one new entry at the end; nullopt only deletes.
void set_header(HttpRequest& r, const std::string& name, std::optional<std::string> value) {
  std::erase_if(r.headers, [&](const auto& h) { return h.first == name; });
  if (value) r.headers.emplace_back(name, *value);
}

// responses holds what was sent at once; admitted and repliers are filled together, so entry i of
// each belongs to the same request.
struct Served {
  std::vector<HttpResponse> responses;
  std::vector<BridgeRequest> admitted;
  std::vector<Replier> repliers;
};

// The handler stores the Replier instead of calling it, so an admitted request gets no response
// until a test calls it. webview=false makes the handler act as if the webview reference could not
// be acquired.
Served serve(const HttpRequest& request, bool webview = true) {
  Served s;
  serve_ipc_request(
      request, webview,
      [&](BridgeRequest req, Replier reply) {
        s.admitted.push_back(std::move(req));
        s.repliers.push_back(std::move(reply));
      },
      [&](HttpResponse r) { s.responses.push_back(std::move(r)); });
  return s;
}

// Every response checked here, errors included, must carry these CORS headers; the expose header
// is what lets page script read Halvo-Response.
void expect_cross_origin(const HttpResponse& r) {
  EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(header(r, "Access-Control-Expose-Headers"), "Halvo-Response");
}

}  // namespace

// Several cases remove more than one header, and the expected text names the first check that
// fails. This fixes the order: an unparsable Content-Type, then invoke key, origin, callback,
// error. A parsable but unsupported type is only tested with all other headers valid, and its
// error shows the type lower-cased and without spaces.
TEST(IpcScheme, MalformedRequestsFailInOrderWithTheirTexts) {
  using Headers = std::vector<std::pair<std::string, std::optional<std::string>>>;
  struct Case {
    const char* what;
    Headers changes;
    const char* text;
  };
  // An empty optional makes set_header delete the header.
  const std::optional<std::string> gone;
  // Callback and error must be unsigned 32-bit decimals: 4294967296 is one past the largest, a
  // sign other than '+' or a decimal point fails, and a lone '+' has no digits.
  const Case cases[] = {
      {"key checked before callback",
       {{"Halvo-Invoke-Key", gone}, {"Halvo-Callback", gone}},
       "missing Halvo-Invoke-Key header"},
      {"bad content type before anything",
       {{"Content-Type", "nonsense"},
        {"Halvo-Invoke-Key", gone},
        {"Origin", gone},
        {"Halvo-Callback", gone},
        {"Halvo-Error", gone}},
       "unknown content type"},
      {"key not visible ASCII",
       {{"Halvo-Invoke-Key", "k\x01y"}},
       "Halvo invoke key header value must be a string"},
      {"origin checked before callback",
       {{"Origin", gone}, {"Halvo-Callback", gone}},
       "missing Origin header"},
      {"origin not visible ASCII",
       {{"Origin", "https://d\xC3\xA9.example"}},
       "Origin header value must be a string"},
      {"opaque origin", {{"Origin", "null"}}, "Origin header is not a valid URL"},
      {"relative origin", {{"Origin", "/path"}}, "Origin header is not a valid URL"},
      {"callback missing", {{"Halvo-Callback", gone}}, "missing Halvo-Callback header"},
      {"callback not visible",
       {{"Halvo-Callback", "1\x7f"}},
       "Halvo callback header value must be a string"},
      {"callback negative",
       {{"Halvo-Callback", "-1"}},
       "Halvo callback header value must be a numeric string"},
      {"callback decimal point",
       {{"Halvo-Callback", "7.0"}},
       "Halvo callback header value must be a numeric string"},
      {"callback 2^32",
       {{"Halvo-Callback", "4294967296"}},
       "Halvo callback header value must be a numeric string"},
      {"callback empty",
       {{"Halvo-Callback", ""}},
       "Halvo callback header value must be a numeric string"},
      {"callback only plus",
       {{"Halvo-Callback", "+"}},
       "Halvo callback header value must be a numeric string"},
      {"callback before error",
       {{"Halvo-Callback", gone}, {"Halvo-Error", gone}},
       "missing Halvo-Callback header"},
      {"error missing", {{"Halvo-Error", gone}}, "missing Halvo-Error header"},
      {"error not visible",
       {{"Halvo-Error", "\t\xff"}},
       "Halvo error header value must be a string"},
      {"error not a number",
       {{"Halvo-Error", "2x"}},
       "Halvo error header value must be a numeric string"},
      {"json with parameter",
       {{"Content-Type", "application/json; charset=utf-8"}},
       "content type application/json;charset=utf-8 is not implemented"},
      {"other type",
       {{"Content-Type", "Text/Plain"}},
       "content type text/plain is not implemented"},
  };
  // Each case starts from a fresh request, so changes from earlier cases never carry over.
  for (const auto& c : cases) {
    HttpRequest request = valid_post();
    for (const auto& [name, value] : c.changes) set_header(request, name, value);
    Served s = serve(request);
    // Exactly one response and nothing admitted: a malformed request is answered at once with 500,
    // not 400.
    ASSERT_EQ(s.responses.size(), 1u) << c.what;
    const HttpResponse& r = s.responses[0];
    EXPECT_EQ(r.status, 500) << c.what;
    EXPECT_EQ(r.reason, "Internal Server Error") << c.what;
    EXPECT_EQ(body_text(r), c.text) << c.what;
    EXPECT_EQ(header(r, "Content-Type"), "text/plain") << c.what;
    expect_cross_origin(r);
    EXPECT_TRUE(s.admitted.empty()) << c.what;
  }
}

// The body is cut off mid-string, and only the 'parse error' fragment of the parser's message is
// checked rather than its full text.
TEST(IpcScheme, UnparsableJsonBodyFailsWithTheParserText) {
  HttpRequest request = valid_post();
  request.body = {'{', '"', 'a'};
  auto parsed = parse_ipc_request(request);
  ASSERT_FALSE(parsed);
  EXPECT_NE(parsed.error().message.find("parse error"), std::string::npos)
      << parsed.error().message;
}

// '+7' shows that a leading plus is accepted, and 4294967295 that the largest 32-bit value fits.
// The URL host comes from the Origin header, not from the ipc address.
TEST(IpcScheme, ParsesAWellFormedRequest) {
  HttpRequest request = valid_post();
  set_header(request, "Halvo-Callback", "+7");
  set_header(request, "Halvo-Error", "4294967295");
  Served s = serve(request);
  ASSERT_TRUE(s.responses.empty());
  ASSERT_EQ(s.admitted.size(), 1u);
  const BridgeRequest& r = s.admitted[0];
  EXPECT_EQ(r.cmd, "plugin:window|title");
  EXPECT_EQ(r.callback, 7u);
  EXPECT_EQ(r.error, 4294967295u);
  EXPECT_EQ(r.invoke_key, "key");
  EXPECT_EQ(r.url.host(), "dashboard.example");
  EXPECT_EQ(std::get<nlohmann::json>(r.body), nlohmann::json({{"a", 1}}));
  // 'x-page' finds the stored 'X-Page', so header lookup ignores case.
  EXPECT_EQ(find_header(r.headers, "x-page"), "kept");  // every header reaches the command
}

// Only a type that reads as application/json, ignoring case and surrounding spaces, produces a
// JSON body. Unlike the visible but unparsable 'nonsense', which is an error, a type with a
// control character counts as absent.
TEST(IpcScheme, BodyFollowsTheContentType) {
  struct Case {
    std::optional<std::string> content_type;
    bool raw;
  };
  // Missing or unreadable types mean raw bytes, whatever the body holds.
  const Case cases[] = {{std::nullopt, true},
                        {"application/json\x01", true},
                        {"application/octet-stream", true},
                        {" Application/JSON ", false}};
  for (const auto& c : cases) {
    HttpRequest request = valid_post();
    set_header(request, "Content-Type", c.content_type);
    auto parsed = parse_ipc_request(request);
    ASSERT_TRUE(parsed) << parsed.error().message;
    if (c.raw) {
      EXPECT_EQ(std::get<Bytes>(parsed->body), request.body);
    } else {
      EXPECT_EQ(std::get<nlohmann::json>(parsed->body)["a"], 1);
    }
  }
}

// The command is the path after the leading slash, with query and fragment dropped. Escapes that
// are not two hex digits stay as literal text, and decoded bytes that are not valid UTF-8 are
// replaced rather than rejected.
TEST(IpcScheme, CommandIsThePercentDecodedPath) {
  struct Case {
    const char* url;
    const char* cmd;
  };
  const Case cases[] = {
      {"ipc://localhost/plugin%3Aevent%7Clisten?x=1#y", "plugin:event|listen"},
      {"http://ipc.localhost/a%20b", "a b"},
      {"ipc://localhost/%E2%9C%93%zz%4", "\xE2\x9C\x93%zz%4"},
      {"ipc://localhost/a%FFb",
       "a\xEF\xBF\xBD"
       "b"},                                                                  // invalid byte
      {"ipc://localhost/%E2%9Cx", "\xEF\xBF\xBDx"},                           // truncated sequence
      {"ipc://localhost/%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"ipc://localhost/", ""},
  };
  for (const auto& c : cases) {
    HttpRequest request = valid_post();
    request.url = c.url;
    auto parsed = parse_ipc_request(request);
    ASSERT_TRUE(parsed) << c.url;
    EXPECT_EQ(parsed->cmd, c.cmd) << c.url;
  }
}

// OPTIONS gets an empty 200 at once. Method matching is case-sensitive, so 'post' is refused like
// GET and PUT. Without a webview reference even a valid POST fails with 500 and is never admitted.
TEST(IpcScheme, AnswersOptionsAndRefusesOtherMethods) {
  HttpRequest options = valid_post();
  options.method = "OPTIONS";
  Served s = serve(options);
  ASSERT_EQ(s.responses.size(), 1u);
  EXPECT_EQ(s.responses[0].status, 200);
  EXPECT_EQ(s.responses[0].reason, "OK");
  EXPECT_TRUE(s.responses[0].body.empty());
  EXPECT_EQ(header(s.responses[0], "Access-Control-Allow-Headers"), "*");
  expect_cross_origin(s.responses[0]);

  for (const char* method : {"GET", "PUT", "post"}) {
    HttpRequest other = valid_post();
    other.method = method;
    Served t = serve(other);
    ASSERT_EQ(t.responses.size(), 1u);
    EXPECT_EQ(t.responses[0].status, 405);
    EXPECT_EQ(t.responses[0].reason, "Method Not Allowed");
    EXPECT_EQ(body_text(t.responses[0]), "only POST and OPTIONS are allowed");
    EXPECT_EQ(header(t.responses[0], "Content-Type"), "text/plain");
    expect_cross_origin(t.responses[0]);
  }

  Served gone = serve(valid_post(), /*webview=*/false);
  ASSERT_EQ(gone.responses.size(), 1u);
  EXPECT_EQ(gone.responses[0].status, 500);
  EXPECT_EQ(body_text(gone.responses[0]), "failed to acquire webview reference");
  EXPECT_TRUE(gone.admitted.empty());
}

// The reply becomes a 200 whose Halvo-Response header says ok or error, so a command error is
// still HTTP 200 with a JSON body. Only the first call of a replier sends a response.
TEST(IpcScheme, ReplyBecomesTheResponseOnce) {
  struct Case {
    BridgeReply reply;
    const char* status;
    const char* type;
    std::string body;
  };
  // The raw case builds its expected body with an explicit length of 3 because the bytes start
  // with zero, which would otherwise end the literal early.
  const Case cases[] = {
      {JsonReply{"[1,2]"}, "ok", "application/json", "[1,2]"},
      {RawReply{{0, 255, 7}}, "ok", "application/octet-stream", std::string("\0\xff\x07", 3)},
      {velmar::host::error_text("Command x not allowed by ACL"), "error", "application/json",
       "\"Command x not allowed by ACL\""},
  };
  for (const auto& c : cases) {
    Served s = serve(valid_post());
    ASSERT_EQ(s.repliers.size(), 1u);
    EXPECT_TRUE(s.responses.empty());  // nothing goes out before the reply
    s.repliers[0](c.reply);
    s.repliers[0](JsonReply{"\"second\""});  // a second reply is ignored
    ASSERT_EQ(s.responses.size(), 1u);
    const HttpResponse& r = s.responses[0];
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.reason, "OK");
    EXPECT_EQ(header(r, "Halvo-Response"), c.status);
    EXPECT_EQ(header(r, "Content-Type"), c.type);
    EXPECT_EQ(body_text(r), c.body);
    expect_cross_origin(r);
  }
}

// The handler drops the Replier without calling it; then no response is ever sent, not even an
// error.
TEST(IpcScheme, DroppedRequestIsNeverAnswered) {
  std::vector<HttpResponse> responses;
  serve_ipc_request(
      valid_post(), true, [](BridgeRequest, Replier) {},
      [&](HttpResponse r) { responses.push_back(std::move(r)); });
  EXPECT_TRUE(responses.empty());
}

TEST(IpcScheme, RewritesTheLocalhostFormOfTheAddress) {
  EXPECT_EQ(normalize_ipc_url("http://ipc.localhost/a%7Cb", "http"), "ipc://localhost/a%7Cb");
  EXPECT_EQ(normalize_ipc_url("https://ipc.localhost/x", "https"), "ipc://localhost/x");
  EXPECT_EQ(normalize_ipc_url("https://ipc.localhost/x", "http"), "https://ipc.localhost/x");
  EXPECT_EQ(normalize_ipc_url("ipc://localhost/x", "http"), "ipc://localhost/x");
  EXPECT_EQ(normalize_ipc_url("http://ipcx.localhost/x", "http"), "http://ipcx.localhost/x");
}

// Unknown codes such as 799 fall back to 'OK' instead of failing.
TEST(HttpStatus, ReasonPhrases) {
  EXPECT_EQ(reason_phrase(400), "Bad Request");
  EXPECT_EQ(reason_phrase(404), "Not Found");
  EXPECT_EQ(reason_phrase(799), "OK");
}
