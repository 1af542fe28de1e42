// The posted-message transport: the JSON text a page posts to the host, and the scripts that go
// back to it (the complaint about an unreadable message, or a command's reply).
// Input: the message text.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "host/bridge/channel.hpp"
#include "host/bridge/channel_data_queue.hpp"
#include "host/bridge/posted_message.hpp"

using namespace velmar;
using namespace velmar::host;
using nlohmann::json;

namespace {

const Url& document_url() {
  static const Url url = *Url::parse("https://dashboard.velmar.example/app");
  return url;
}

void check_message(std::string_view text, const PostedMessage& message) {
  // What the parser read is what the JSON says.
  const json whole = json::parse(text);
  FUZZ_CHECK(whole.at("cmd") == message.cmd);
  FUZZ_CHECK(whole.at("callback") == message.callback);
  FUZZ_CHECK(whole.at("error") == message.error);
  FUZZ_CHECK(whole.at("payload") == message.payload);
  FUZZ_CHECK(whole.at("__HALVO_INVOKE_KEY__") == message.invoke_key);
  size_t header_count = 0;
  if (auto options = whole.find("options"); options != whole.end() && options->is_object()) {
    if (auto headers = options->find("headers"); headers != options->end() && headers->is_object())
      header_count = headers->size();
  }
  FUZZ_CHECK(message.headers.size() == header_count);

  // Channel arguments among the payload's members read back their own identifier.
  if (message.payload.is_object()) {
    for (const auto& [name, value] : message.payload.items()) {
      auto channel = Channel::from_argument(value, [](std::string) {},
                                            std::make_shared<ChannelDataQueue>());
      if (channel) {
        FUZZ_CHECK(value.is_string());
        const std::string& arg = value.get_ref<const std::string&>();
        FUZZ_CHECK(arg.starts_with("__CHANNEL__:"));
        FUZZ_CHECK(arg.ends_with(std::to_string(channel->id())));
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  // Most inputs are not JSON: read them once here, and only once more by the transport.
  const bool is_json = json::accept(text);
  const Result<PostedMessage> parsed =
      is_json ? parse_posted_message(text) : Result<PostedMessage>(make_error("not JSON"));
  if (parsed) check_message(text, *parsed);

  auto queue = std::make_shared<ChannelDataQueue>();
  std::vector<std::string> scripts;
  ScriptSink evaluate = [&](std::string script) { scripts.push_back(std::move(script)); };
  std::optional<BridgeRequest> admitted;
  std::optional<Replier> replier;
  handle_posted_message(text, document_url(), [&](BridgeRequest request, Replier reply) {
    FUZZ_CHECK(!admitted);
    admitted = std::move(request);
    replier = std::move(reply);
  }, evaluate, queue);

  if (!parsed) {
    FUZZ_CHECK(!admitted && scripts.size() == 1);
    FUZZ_CHECK(scripts[0].starts_with("console.error(\""));
  } else {
    FUZZ_CHECK(admitted && scripts.empty());
    FUZZ_CHECK(admitted->cmd == parsed->cmd && admitted->url == document_url());
    FUZZ_CHECK(admitted->invoke_key == parsed->invoke_key);
    FUZZ_CHECK(std::get<json>(admitted->body) == parsed->payload);
    // A command that echoes the payload: one reply reaches the page, by script or queue.
    (*replier)(JsonReply{parsed->payload.dump(-1, ' ', false, json::error_handler_t::replace)});
    (*replier)(error_text("late"));
    FUZZ_CHECK(scripts.size() == 1);
  }
  // Every script handed to the engine is well-formed UTF-8, whatever the page sent.
  for (const std::string& script : scripts) FUZZ_CHECK(fuzz::is_utf8(script));
  return 0;
}
