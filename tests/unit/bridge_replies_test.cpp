/*
 * Tests how replies reach the page. Callback scripts go to a ScriptSink; a ChannelDataQueue holds
 * large payloads until the page fetches them by id through ChannelFetchGroup. Also covered are
 * streaming Channels and requests that arrive as posted messages instead of over the ipc scheme.
 * Page records every script in order. Tests read next_channel_data_id just before a queued send
 * and add one to predict the id the payload gets. Sizes sit exactly on the limits the code uses:
 * 10240 bytes for JSON.parse wrapping, and 8192 JSON or 1024 raw bytes for queueing.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/bridge/channel.hpp"
#include "host/bridge/channel_group.hpp"
#include "host/bridge/host_scripts.hpp"
#include "host/bridge/posted_message.hpp"

using namespace velmar;
using namespace velmar::host;
using namespace velmar::host::bridge;

namespace {

// A JSON array text of exactly n bytes (n >= 3).
std::string json_array_of_size(size_t n) {
  // One '[', n-3 spaces and '0]' add up to n bytes; n=10240 gives '[', 10237 spaces and '0]'.
  return "[" + std::string(n - 3, ' ') + "0]";
}

// The sink captures this, so the Page must outlive every sink it hands out; scripts keeps the
// order of the sends.
struct Page {
  std::vector<std::string> scripts;
  ScriptSink sink() {
    return [this](std::string script) { scripts.push_back(std::move(script)); };
  }
};

// Every direct reply script starts with this call, followed by the callback id and the value.
constexpr std::string_view kRun = "window.__HALVO_INTERNALS__.runCallback(";

// This is the start of the script that makes the page fetch a queued payload by id through the
// channel plugin command; tests append the expected continuation.
std::string fetch_script_prefix(uint32_t data_id) {
  return "window.__HALVO_INTERNALS__.invoke('plugin:__HALVO_CHANNEL__|fetch', null, { headers: { "
         "'Halvo-Channel-Id': '" +
         std::to_string(data_id) + "' } })";
}

}  // namespace

// A JSON object or array of up to 10240 bytes is written as a literal; from 10241 bytes it is
// wrapped in JSON.parse of a single-quoted string.
TEST(CallbackScript, LargeObjectsAndArraysGoThroughJsonParse) {
  std::string at_limit = json_array_of_size(10240);
  std::string over = json_array_of_size(10241);
  ASSERT_EQ(at_limit.size(), 10240u);
  ASSERT_EQ(over.size(), 10241u);
  EXPECT_EQ(json_callback_script(3, at_limit), std::string(kRun) + "3, " + at_limit + ")");
  EXPECT_EQ(json_callback_script(3, over), std::string(kRun) + "3, JSON.parse('" + over + "'))");

  // A long string is not an object or array: always a literal.
  std::string text = "\"" + std::string(20000, 'x') + "\"";
  EXPECT_EQ(callback_value(text), text);

  // Quotes and backslashes inside the JSON survive the single-quoted wrapping.
  std::string tricky = "{\"k\":\"it's \\\"q\\\" \\\\\"," + std::string(10240, ' ') + "}";
  std::string value = callback_value(tricky);
  EXPECT_TRUE(value.starts_with(R"(JSON.parse('{"k":"it\'s \\"q\\" \\\\",   )"))
      << value.substr(0, 40);
}

// Below the limits (8191 JSON bytes, 1023 raw bytes) the reply goes straight into a callback
// script, with raw bytes as a Uint8Array buffer. At 8192 and 1024 bytes the reply is stored in the
// queue, and the page gets a fetch script that passes the response to the callback.
TEST(ReplyChannel, SmallRepliesAreDirectLargeOnesQueued) {
  auto queue = std::make_shared<ChannelDataQueue>();
  Page page;
  std::string json8191 = json_array_of_size(8191);
  std::string json8192 = json_array_of_size(8192);

  send_through_reply_channel(9, JsonReply{json8191}, page.sink(), *queue);
  send_through_reply_channel(9, RawReply{Bytes(1023, 1)}, page.sink(), *queue);
  ASSERT_EQ(page.scripts.size(), 2u);
  EXPECT_EQ(page.scripts[0], std::string(kRun) + "9, " + json8191 + ")");
  EXPECT_TRUE(page.scripts[1].starts_with(std::string(kRun) + "9, new Uint8Array([1,1,"));
  EXPECT_TRUE(page.scripts[1].ends_with(",1]).buffer)"));

  // The two queued sends take consecutive ids, starting one past what next_channel_data_id reports
  // now.
  uint32_t next = next_channel_data_id() + 1;
  send_through_reply_channel(9, JsonReply{json8192}, page.sink(), *queue);
  send_through_reply_channel(9, RawReply{Bytes(1024, 2)}, page.sink(), *queue);
  ASSERT_EQ(page.scripts.size(), 4u);
  EXPECT_EQ(page.scripts[2], fetch_script_prefix(next) +
                                 ".then((response) => "
                                 "window.__HALVO_INTERNALS__.runCallback(9, response))"
                                 ".catch(console.error)");
  EXPECT_EQ(page.scripts[3].substr(0, fetch_script_prefix(next + 1).size()),
            fetch_script_prefix(next + 1));
  // take returns the stored reply for its id; the fetch group test shows that a second take of the
  // same id finds nothing.
  auto stored = queue->take(next);
  ASSERT_TRUE(stored);
  EXPECT_EQ(std::get<JsonReply>(*stored).json, json8192);
  auto raw = queue->take(next + 1);
  ASSERT_TRUE(raw);
  EXPECT_EQ(std::get<RawReply>(*raw).bytes, Bytes(1024, 2));
}

// The argument must be a JSON string '__CHANNEL__:' followed by a non-negative 32-bit number. In
// the error, string values appear without quotes, and other values appear as their JSON text.
TEST(Channel, ArgumentMustNameAChannel) {
  auto queue = std::make_shared<ChannelDataQueue>();
  Page page;
  {
    auto channel = Channel::from_argument("__CHANNEL__:42", page.sink(), queue);
    ASSERT_TRUE(channel);
    EXPECT_EQ(channel->id(), 42u);
  }
  struct Case {
    nlohmann::json value;
    const char* shown;
  };
  const Case cases[] = {{"__CHANNEL__:-1", "__CHANNEL__:-1"},
                        {"__CHANNEL__:4294967296", "__CHANNEL__:4294967296"},
                        {"__CHANNEL__:", "__CHANNEL__:"},
                        {"channel:1", "channel:1"},
                        {42, "42"},
                        {nullptr, "null"}};
  for (const auto& c : cases) {
    auto channel = Channel::from_argument(c.value, page.sink(), queue);
    ASSERT_FALSE(channel) << c.shown;
    EXPECT_EQ(channel.error().message, std::string("invalid channel value `") + c.shown +
                                           "`, expected a string in the `__CHANNEL__:ID` format");
  }
}

// Copies of a channel share one index counter, so copy's send gets index 1. The end marker takes
// the next index and is sent once, when the last copy goes out of scope or on close; later sends
// return false.
TEST(Channel, MessagesCarryIndexesAndTheEndComesOnce) {
  auto queue = std::make_shared<ChannelDataQueue>();
  Page page;
  std::string json8191 = json_array_of_size(8191);
  std::string json8192 = json_array_of_size(8192);
  uint32_t first_data_id = 0;
  {
    Channel channel(5, page.sink(), queue);
    Channel copy = channel;
    EXPECT_TRUE(channel.send_json(json8191));
    // Read between the first two sends, because only the second one, at 8192 bytes, goes through
    // the queue.
    first_data_id = next_channel_data_id() + 1;
    EXPECT_TRUE(copy.send_json(json8192));
    EXPECT_TRUE(channel.send_raw(Bytes{1, 2}));
    EXPECT_TRUE(channel.send_raw(Bytes(1024, 0)));
    ASSERT_EQ(page.scripts.size(), 4u);  // dropping one copy does not end the channel
  }
  ASSERT_EQ(page.scripts.size(), 5u);
  EXPECT_EQ(page.scripts[0], std::string(kRun) + "5, { message: " + json8191 + ", index: 0 })");
  EXPECT_EQ(page.scripts[1], fetch_script_prefix(first_data_id) +
                                 ".then((response) => window.__HALVO_INTERNALS__.runCallback(5, "
                                 "{ message: response, index: 1 })).catch(console.error)");
  EXPECT_EQ(page.scripts[2],
            std::string(kRun) + "5, { message: new Uint8Array([1,2]).buffer, index: 2 })");
  EXPECT_TRUE(page.scripts[3].starts_with(fetch_script_prefix(first_data_id + 1)));
  EXPECT_TRUE(page.scripts[3].ends_with("{ message: response, index: 3 })).catch(console.error)"));
  EXPECT_EQ(page.scripts[4], std::string(kRun) + "5, { end: true, index: 4 })");

  // Closing twice sends one end marker, and the failed send adds no script.
  Page other;
  Channel closing(6, other.sink(), queue);
  closing.close();
  closing.close();
  EXPECT_FALSE(closing.send_json("1"));
  ASSERT_EQ(other.scripts.size(), 1u);
  EXPECT_EQ(other.scripts[0], std::string(kRun) + "6, { end: true, index: 0 })");
}

namespace {
// The replier appends to the caller's vector by reference, so that vector must outlive the
// invocation. The id header is stored under a lowercase name, and nullopt leaves it out.
Invocation fetch_invocation(std::optional<std::string> data_id, std::vector<BridgeReply>& replies,
                            std::string cmd = "fetch") {
  Invocation inv;
  inv.request.cmd = std::move(cmd);
  if (data_id) inv.request.headers.emplace_back("halvo-channel-id", *data_id);
  inv.reply = Replier([&replies](BridgeReply r) { replies.push_back(std::move(r)); });
  return inv;
}
// std::get and json::get throw if the reply is not an ErrorReply that holds a string.
std::string error_of(const BridgeReply& r) {
  return std::get<ErrorReply>(r).value.get<std::string>();
}
}  // namespace

// The group answers every fetch, bad ones included. A second fetch of an id already taken gets
// 'data not found'. A missing, non-numeric, negative or control-character id all get the same
// header error. Ids returned by store are consecutive.
TEST(ChannelFetchGroup, HandsEachEntryOutOnce) {
  auto queue = std::make_shared<ChannelDataQueue>();
  ChannelFetchGroup group(queue);
  EXPECT_EQ(group.name(), "__HALVO_CHANNEL__");
  uint32_t json_id = queue->store(JsonReply{"[1]"});
  uint32_t raw_id = queue->store(RawReply{{9, 8}});
  EXPECT_EQ(raw_id, json_id + 1);

  std::vector<BridgeReply> replies;
  for (auto id : {json_id, raw_id, json_id}) {
    Invocation inv = fetch_invocation(std::to_string(id), replies);
    EXPECT_TRUE(group.handle(inv));
  }
  for (std::optional<std::string> bad :
       {std::optional<std::string>{}, std::optional<std::string>{"x"},
        std::optional<std::string>{"-1"}, std::optional<std::string>{"1\x01"}}) {
    Invocation inv = fetch_invocation(bad, replies);
    EXPECT_TRUE(group.handle(inv));
  }
  ASSERT_EQ(replies.size(), 7u);
  EXPECT_EQ(std::get<JsonReply>(replies[0]).json, "[1]");
  EXPECT_EQ(std::get<RawReply>(replies[1]).bytes, (Bytes{9, 8}));
  EXPECT_EQ(error_of(replies[2]), "data not found");
  for (size_t i = 3; i < 7; ++i) EXPECT_EQ(error_of(replies[i]), "missing channel id header");

  // Any other command returns false and leaves the Replier unused, so something else can still
  // answer it.
  Invocation other = fetch_invocation("1", replies, "other");
  EXPECT_FALSE(group.handle(other));
  EXPECT_TRUE(other.reply);  // declined: left untouched
}

namespace {
// Passes handle_posted_message a capturing handler and page's sink, so admitted requests, their
// repliers and console or callback scripts can all be checked. The page URL given here becomes the
// request URL.
struct PostedFixture {
  std::shared_ptr<ChannelDataQueue> queue = std::make_shared<ChannelDataQueue>();
  Page page;
  std::vector<BridgeRequest> admitted;
  std::vector<Replier> repliers;

  void post(const std::string& text) {
    auto url = Url::parse("https://dashboard.example/page?q=1");
    ASSERT_TRUE(url);
    handle_posted_message(
        text, *url,
        [this](BridgeRequest r, Replier reply) {
          admitted.push_back(std::move(r));
          repliers.push_back(std::move(reply));
        },
        page.sink(), queue);
  }
  // Builds a valid message with callback 11, error 12, one header and the blocked flag; the invoke
  // key travels in the body under __HALVO_INVOKE_KEY__.
  static std::string message(std::string_view cmd, bool blocked) {
    return std::string(R"({"cmd":")") + std::string(cmd) +
           R"(","callback":11,"error":12,"payload":{"x":[1]},"options":{"headers":{"A":"b"},)"
           R"("customProtocolIpcBlocked":)" +
           (blocked ? "true" : "false") + R"(},"__HALVO_INVOKE_KEY__":"k"})";
  }
};
}  // namespace

// Option header names are looked up case-insensitively. With options left out the request still
// builds, and a null payload stays JSON null.
TEST(PostedMessage, BuildsTheRequest) {
  PostedFixture f;
  f.post(PostedFixture::message("plugin:app|version", true));
  ASSERT_EQ(f.admitted.size(), 1u);
  const BridgeRequest& r = f.admitted[0];
  EXPECT_EQ(r.cmd, "plugin:app|version");
  EXPECT_EQ(r.callback, 11u);
  EXPECT_EQ(r.error, 12u);
  EXPECT_EQ(std::get<nlohmann::json>(r.body), nlohmann::json::parse(R"({"x":[1]})"));
  EXPECT_EQ(find_header(r.headers, "a"), "b");
  EXPECT_EQ(r.url.host(), "dashboard.example");
  EXPECT_EQ(r.invoke_key, "k");

  // Options may be left out entirely.
  f.post(
      R"({"cmd":"c","callback":0,"error":4294967295,"payload":null,"__HALVO_INVOKE_KEY__":"k"})");
  ASSERT_EQ(f.admitted.size(), 2u);
  EXPECT_TRUE(std::get<nlohmann::json>(f.admitted[1].body).is_null());
}

// A non-object message, a missing cmd, payload or key, a callback that is negative, fractional or
// above 32 bits, or a non-string header value each produce one console.error script and no
// admitted request. The last, valid message sends no script at all.
TEST(PostedMessage, UnreadableMessagesGetAConsoleError) {
  const char* bad[] = {
      "not json",
      "[1]",
      R"({"callback":1,"error":2,"payload":0,"__HALVO_INVOKE_KEY__":"k"})",
      R"({"cmd":"c","callback":-1,"error":2,"payload":0,"__HALVO_INVOKE_KEY__":"k"})",
      R"({"cmd":"c","callback":4294967296,"error":2,"payload":0,"__HALVO_INVOKE_KEY__":"k"})",
      R"({"cmd":"c","callback":1.5,"error":2,"payload":0,"__HALVO_INVOKE_KEY__":"k"})",
      R"({"cmd":"c","callback":1,"error":2,"__HALVO_INVOKE_KEY__":"k"})",
      R"({"cmd":"c","callback":1,"error":2,"payload":0})",
      R"({"cmd":"c","callback":1,"error":2,"payload":0,"options":{"headers":{"a":1}},"__HALVO_INVOKE_KEY__":"k"})",
  };
  for (const char* text : bad) {
    PostedFixture f;
    f.post(text);
    EXPECT_TRUE(f.admitted.empty()) << text;
    ASSERT_EQ(f.page.scripts.size(), 1u) << text;
    const std::string& script = f.page.scripts[0];
    EXPECT_TRUE(script.starts_with("console.error(\"JSON error: ")) << script;
    EXPECT_TRUE(script.ends_with("\")")) << script;
  }
  PostedFixture f;
  f.post(R"({"cmd":"c","callback":1,"error":2,"payload":0,"__HALVO_INVOKE_KEY__":"k"})");
  ASSERT_EQ(f.page.scripts.size(), 0u);
}

// A reply is queued only when customProtocolIpcBlocked is false, the command is not kFetchCommand,
// and the reply is a large array or large raw bytes; numbers and short arrays stay direct. When
// blocked, raw bytes go out as a plain number array rather than a Uint8Array, and errors always
// use the error callback 12.
TEST(PostedMessage, RepliesFollowTheStreamingRules) {
  std::string big = json_array_of_size(10241);
  struct Case {
    const char* what;
    std::string cmd;
    bool blocked;
    BridgeReply reply;
    std::string script;  // expected; empty: goes through the queue
  };
  const std::string run = std::string(kRun);
  const Case cases[] = {
      {"number even when it may stream", "c", false, JsonReply{"5"}, run + "11, 5)"},
      {"short array through the reply channel", "c", false, JsonReply{"[1,2]"}, run + "11, [1,2])"},
      {"large array through the reply channel", "c", false, JsonReply{big}, ""},
      {"large array when blocked", "c", true, JsonReply{big},
       run + "11, JSON.parse('" + big + "'))"},
      {"fetch command never streams", std::string(kFetchCommand), false, JsonReply{big},
       run + "11, JSON.parse('" + big + "'))"},
      {"error", "c", false, error_text("Command c not found"),
       run + "12, \"Command c not found\")"},
      {"raw may stream", "c", false, RawReply{{1, 2}}, run + "11, new Uint8Array([1,2]).buffer)"},
      {"raw when blocked", "c", true, RawReply{{1, 2}}, run + "11, [1,2])"},
      {"large raw may stream", "c", false, RawReply{Bytes(1024, 3)}, ""},
  };
  for (const auto& c : cases) {
    PostedFixture f;
    f.post(PostedFixture::message(c.cmd, c.blocked));
    ASSERT_EQ(f.repliers.size(), 1u) << c.what;
    // Read before the reply is given, so the queued cases can predict the id their payload gets.
    uint32_t data_id = next_channel_data_id() + 1;
    f.repliers[0](c.reply);
    ASSERT_EQ(f.page.scripts.size(), 1u) << c.what;
    if (c.script.empty()) {
      EXPECT_EQ(f.page.scripts[0], fetch_script_prefix(data_id) +
                                       ".then((response) => "
                                       "window.__HALVO_INTERNALS__.runCallback(11, response))"
                                       ".catch(console.error)")
          << c.what;
      EXPECT_TRUE(f.queue->take(data_id)) << c.what;
    } else {
      EXPECT_EQ(f.page.scripts[0], c.script) << c.what;
    }
  }
}

// console_error_script quotes the message as a JSON string. event_script inserts the payload and
// the last argument unchanged, and calls the listener function only if it exists.
TEST(HostScripts, ConsoleErrorAndEventScripts) {
  EXPECT_EQ(console_error_script("JSON error: \"x\"\n"),
            "console.error(\"JSON error: \\\"x\\\"\\n\")");
  EXPECT_EQ(event_script("halvo://resize", R"({"width":1})", "[3,4]"),
            "(function () { const fn = window['__internal_unstable_listeners_function_id__']; fn "
            "&& fn({event: 'halvo://resize', payload: {\"width\":1}}, [3,4]) })()");
}
