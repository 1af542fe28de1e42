// The listen and delivery scripts, as text and run by node against a bare global object with
// the page's event dispatcher.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/bridge/embedded_scripts.hpp"
#include "host/events/event_scripts.hpp"

namespace {

using namespace velmar::host::events;
using nlohmann::json;

// deliver_script builds a self-invoking function. It looks up the page's delivery function on
// window under a fixed key and calls it only if that exists (fn && ...), passing the event object
// and the ids as a JSON array. A null payload becomes null.
TEST(EventScripts, DeliveryScriptEscapesTheNameAndWritesPayloadAndIds) {
  const uint32_t ids[] = {4, 5};
  EXPECT_EQ(deliver_script("halvo://focus", nullptr, ids),
            "(function () { const fn = window['__internal_unstable_listeners_function_id__']; "
            "fn && fn({event: 'halvo://focus', payload: null}, [4,5]) })()");
  // Names the shell makes are checked like the pages' own, but the script quotes any name safely.
  const std::string odd = deliver_script("it's\\a\nname\r", json{{"k", "v'\""}}, {});
  // The name goes inside single quotes, with quote, backslash, newline and carriage return
  // escaped. The payload is inlined as JSON text, whose double quotes already carry backslashes.
  // An empty id list becomes [].
  EXPECT_NE(odd.find("{event: 'it\\'s\\\\a\\nname\\r', payload: {\"k\":\"v'\\\"\"}}, [])"),
            std::string::npos)
      << odd;
  // Ill-formed UTF-8 in a payload string does not make the script fail to build.
  EXPECT_NE(deliver_script("e", json("bad\xFF"), {}).find("\"bad\xEF\xBF\xBD\""),
            std::string::npos);
}

// Runs a script with node and returns what it printed, or nothing when node is missing.
std::optional<std::string> run_node(const std::string& program) {
  // node is probed quietly first; a nonzero status yields nullopt so the caller can skip instead
  // of failing.
  if (std::system("node --version > /dev/null 2>&1") != 0) return std::nullopt;
  // The process id in the file name keeps test processes that run at the same time from
  // overwriting each other's script.
  const auto path = std::filesystem::temp_directory_path() /
                    ("velmar_events_" + std::to_string(::getpid()) + ".js");
  // The temporary stream is destroyed at the end of this statement, so the program is flushed to
  // disk before node starts.
  std::ofstream(path) << program;
  // stderr is folded into stdout, so a JavaScript error lands in the returned text, and the JSON
  // parse later fails with that text shown. pclose is the deleter.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(
      popen(("node " + path.string() + " 2>&1").c_str(), "r"), pclose);
  std::string out;
  char buffer[4096];
  while (pipe && fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
  // Resetting closes the pipe and waits for node to exit, so the script is not removed while it
  // still runs.
  pipe.reset();
  std::filesystem::remove(path);
  return out;
}

// One node program is built: a window on globalThis, a runCallback stub that records (handler id,
// event) pairs, the page's dispatcher, the listen and deliver scripts, and then a JSON report of
// the listener table.
TEST(EventScripts, ListenedEventsReachTheirCallbacksInAPage) {
  // "__proto__" is an event name that an ordinary object would treat specially; the third name
  // exercises quoting.
  const std::vector<std::string> names = {"ready", "__proto__", "it's\\odd\n"};
  std::string program =
      "const window = globalThis;\n"
      "const calls = [];\n"
      "window.__HALVO_INTERNALS__ = { runCallback: (id, event) => calls.push([id, event]) };\n";
  program += std::string(velmar::host::scripts::event_dispatcher) + ";\n";
  // Listener ids start at 7 and handler ids are id * 10. The three Window listeners become 7/70,
  // 8/80 and 9/90, and the later Any listener for "ready" becomes 10/99.
  uint32_t id = 7;
  for (const std::string& name : names) {
    program += listen_script(name, id, EventTarget::window("main"), id * 10) + ";\n";
    ++id;
  }
  program += listen_script("ready", id, EventTarget::any(), 99) + ";\n";
  // 12 is no listener of this document (say, one of the page before a reload).
  const uint32_t ids[] = {7, 12, 10};
  program += deliver_script("ready", json{{"n", 1}}, ids) + ";\n";
  program += deliver_script("it's\\odd\n", "x", std::vector<uint32_t>{9}) + ";\n";
  // "nobody" has no listener table, so this delivery to id 7 makes no call, which is why only
  // three calls are expected.
  program += deliver_script("nobody", "x", std::vector<uint32_t>{7}) + ";\n";
  // The report reads how the listener table is stored on window: its property flags, its
  // prototype, and each event's table of records keyed by listener id. It then deletes one record
  // to show records are removable.
  program += R"(
const key = '__internal_unstable_listeners_object_id__';
const listeners = window[key];
const slot = Object.getOwnPropertyDescriptor(window, key);
const report = {
  nullPrototype: Object.getPrototypeOf(listeners) === null,
  slot: [slot.writable, slot.enumerable, slot.configurable],
  events: Object.getOwnPropertyNames(listeners).sort(),
  perEvent: Object.getOwnPropertyNames(listeners).map((e) => ({
    event: e,
    nullPrototype: Object.getPrototypeOf(listeners[e]) === null,
    ids: Object.getOwnPropertyNames(listeners[e]),
    records: Object.getOwnPropertyNames(listeners[e]).map((i) => listeners[e][i]),
    configurable: Object.getOwnPropertyNames(listeners[e]).every(
      (i) => Object.getOwnPropertyDescriptor(listeners[e], i).configurable),
  })),
  calls,
};
delete listeners.ready['7'];
report.afterDelete = Object.getOwnPropertyNames(listeners.ready);
console.log(JSON.stringify(report));
)";
  std::optional<std::string> out = run_node(program);
  if (!out) GTEST_SKIP() << "node is not installed";
  // Parsing without exceptions; a discarded result means node printed something other than one
  // JSON line.
  const json report = json::parse(*out, nullptr, false);
  ASSERT_FALSE(report.is_discarded()) << *out;

  EXPECT_EQ(report["nullPrototype"], true);
  // The flags come in the order writable, enumerable, configurable: the slot cannot be replaced,
  // listed or deleted.
  EXPECT_EQ(report["slot"], json({false, false, false}));
  EXPECT_EQ(report["events"], json({"__proto__", "it's\\odd\n", "ready"}));
  const json main_target = {{"kind", "Window"}, {"label", "main"}};
  const json expected_per_event = {
      {{"event", "ready"},
       {"nullPrototype", true},
       {"ids", {"7", "10"}},
       {"records",
        {{{"target", main_target}, {"handlerId", 70}},
         {{"target", {{"kind", "Any"}}}, {"handlerId", 99}}}},
       {"configurable", true}},
      {{"event", "__proto__"},
       {"nullPrototype", true},
       {"ids", {"8"}},
       {"records", {{{"target", main_target}, {"handlerId", 80}}}},
       {"configurable", true}},
      {{"event", "it's\\odd\n"},
       {"nullPrototype", true},
       {"ids", {"9"}},
       {"records", {{{"target", main_target}, {"handlerId", 90}}}},
       {"configurable", true}},
  };
  // Records keep the target JSON and handlerId, not a function. "ready" holds ids 7 then 10, from
  // the Window and Any registrations.
  EXPECT_EQ(report["perEvent"], expected_per_event);
  // One delivery reaches both listeners of "ready", each call carrying its own identifier.
  EXPECT_EQ(report["calls"], json({{70, {{"event", "ready"}, {"payload", {{"n", 1}}}, {"id", 7}}},
                                   {99, {{"event", "ready"}, {"payload", {{"n", 1}}}, {"id", 10}}},
                                   {90, {{"event", "it's\\odd\n"}, {"payload", "x"}, {"id", 9}}}}));
  // The deleted "7" is gone and "10" remains, which matches each record being configurable.
  EXPECT_EQ(report["afterDelete"], json({"10"}));
}

}  // namespace
