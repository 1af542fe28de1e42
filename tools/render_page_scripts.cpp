// Writes the page scripts of a web view, rendered with a fresh key, and a set of host-to-page
// scripts into one JSON file, for the page-script tests.
//   render_page_scripts <output.json>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "host/bridge/host_scripts.hpp"
#include "host/bridge/page_scripts.hpp"
#include "host/invoke_key.hpp"

using namespace velmar::host;
using nlohmann::json;

namespace {

// Adds the event and window group scripts, builds the page scripts and returns their sources as a
// JSON array, in list order. A build failure exits the process with status 1 instead of returning.
json render(BridgeScriptOptions options) {
  options.group_scripts = {std::string(event_group_script()), std::string(window_group_script())};
  auto list = bridge_scripts(options);
  if (!list) {
    std::cerr << "render_page_scripts: " << list.error().message << "\n";
    std::exit(1);
  }
  json out = json::array();
  for (const auto& script : *list) out.push_back(script.source);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: render_page_scripts <output.json>\n";
    return 2;
  }
  // One key is shared by all three variants and recorded as "invokeKey" in the fixture.
  auto key = generate_invoke_key();
  if (!key) {
    std::cerr << "render_page_scripts: " << key.error().message << "\n";
    return 1;
  }

  BridgeScriptOptions base;
  base.invoke_key = *key;
  base.os_name = "linux";

  // Differs from base in its OS name, its scheme word, and custom_scheme_urls turned off.
  BridgeScriptOptions localhost = base;
  localhost.os_name = "windows";
  localhost.scheme_word = "https";
  localhost.custom_scheme_urls = false;

  // Differs from base only in freeze_object_prototype.
  BridgeScriptOptions frozen = base;
  frozen.freeze_object_prototype = true;

  // A large array whose strings hold quotes and backslashes: goes through JSON.parse.
  json large = json::array();
  for (int i = 0; i < 600; ++i)
    large.push_back("it's a \"quoted\" \\ back\\slash " + std::to_string(i));
  std::string large_text = large.dump();

  using namespace velmar::host::bridge;
  // "largeReplyJson" holds the same text that "largeReply" passes to json_callback_script.
  // Callback ids 1001 and 1002 are each reused by several scripts.
  json host = {
      {"largeReply", json_callback_script(1001, large_text)},
      {"largeReplyJson", large_text},
      {"replyFetch", reply_fetch_script(1001, 77)},
      {"channelJson", callback_script(1002, channel_json_message_value(R"({"a":[1,"x"]})", 0))},
      {"channelRaw",
       callback_script(1002, channel_raw_message_value(std::vector<uint8_t>{0, 7, 255}, 1))},
      {"channelFetch", channel_fetch_script(1002, 78, 2)},
      {"channelEnd", callback_script(1002, channel_end_value(3))},
      {"consoleError", console_error_script("JSON error: it's \"bad\"")},
      {"event", event_script("halvo://resize", R"({"width":10,"height":20})", "[1,2,3]")},
  };

  json fixture = {
      {"invokeKey", *key},
      {"variants",
       {{"default", render(base)}, {"localhost", render(localhost)}, {"frozen", render(frozen)}}},
      {"host", host},
  };
  std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
  file << fixture.dump(2) << "\n";
  // A failed open or write leaves the stream failed, so the tool reports it and exits with status
  // 1.
  if (!file) {
    std::cerr << "render_page_scripts: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
