/*
 * Tests the admission step between a bridge request and the command groups. The fixture registers
 * a recording group under each name a command may target, one of which declines every call, and
 * admit() sends one request and returns what the replier collected. The main test runs a table of
 * origin, command, window and web view cases against the product's built table. Others check the
 * grants handed to handlers, the one-line drop of a wrong invoke key, the application handler for
 * ungrouped commands, and how denied entries, remote patterns and the app-command flag behave in a
 * hand-made table. Origin classification and key comparison are tested on their own.
 */
#include "access/admission.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace velmar::access {
namespace {

using config::CommandGrant;
using config::LocalContext;
using config::PermissionTable;

// The run key every request carries unless a test passes another; the wrong-key test checks that
// it never shows in diagnostics.
constexpr const char* kRunKey = "r0Key.Of-Twenty:Char";

// Fails the current test if the text does not parse.
Url url(const char* text) {
  auto parsed = Url::parse(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.value();
}

// A group that records what reaches it and answers "ok", or declines everything.
class RecordingGroup : public CommandGroup {
 public:
  // One call as a group saw it: the group's name, the command with its "plugin:<group>|" prefix
  // removed (see the cases below), and how many grants admitted it.
  struct Call {
    std::string group, cmd;
    size_t admitted;
  };
  // calls is held by reference; the fixture owns both the vector and the registry that owns the
  // groups.
  RecordingGroup(std::string name, std::vector<Call>& calls, bool declines = false)
      : name_(std::move(name)), calls_(calls), declines_(declines) {}
  std::string_view name() const override { return name_; }
  // Records before deciding, so a declining group still shows in calls.
  bool handle(Invocation& inv) override {
    calls_.push_back({name_, inv.request.cmd, inv.admitted.size()});
    if (declines_) return false;
    inv.reply(host::JsonReply{"\"ok\""});
    return true;
  }

 private:
  std::string name_;
  std::vector<Call>& calls_;
  bool declines_;
};

class AdmissionTest : public ::testing::Test {
 protected:
  // Registers groups under these names, including the channel group; a plugin name outside this
  // list (such as "tray") is reported as not found.
  AdmissionTest() {
    for (const char* name : {"path", "event", "window", "webview", "app", "resources", "image",
                             "menu", "__HALVO_CHANNEL__"}) {
      // "path" declines everything, to show the handler-declined answer.
      registry.add(std::make_unique<RecordingGroup>(name, calls, std::string(name) == "path"));
    }
  }

  // Admits one request; returns the replies it produced.
  std::vector<host::BridgeReply> admit(const Admission& admission, const char* origin,
                                       std::string cmd, std::string window = "main",
                                       std::string webview = "main", std::string key = kRunKey) {
    host::BridgeRequest request;
    request.cmd = std::move(cmd);
    request.url = url(origin);
    request.invoke_key = std::move(key);
    // Replies land in a shared vector. Returning it right after admit captures only what arrived
    // synchronously, so a dropped request gives an empty vector.
    auto replies = std::make_shared<std::vector<host::BridgeReply>>();
    admission.admit(std::move(request), std::move(webview), std::move(window),
                    host::Replier([replies](host::BridgeReply r) { replies->push_back(r); }));
    return *replies;
  }

  // Returns "" unless there is exactly one reply and it is an ErrorReply, so a wrong reply count
  // or kind never equals an expected error text.
  static std::string error_of(const std::vector<host::BridgeReply>& replies) {
    if (replies.size() != 1 || !std::holds_alternative<host::ErrorReply>(replies[0])) return "";
    return std::get<host::ErrorReply>(replies[0]).value.get<std::string>();
  }

  // The product's own table. The cases below depend on its grants, e.g. the window title is
  // allowed from the local origin but not from the dashboard.
  PermissionTable table = config::build_permission_table();
  std::mutex table_mutex;
  CommandGroupRegistry registry;
  std::vector<RecordingGroup::Call> calls;
};

// Checks, for each case, either which group and command were reached or the exact refusal text.
TEST_F(AdmissionTest, AdmitsRefusesAndDispatches) {
  const Admission admission(kRunKey, table, table_mutex, registry);
  constexpr const char* kDashboard = "https://dashboard.velmar.example";
  constexpr const char* kLocal = "http://halvo.localhost";
  const struct {
    const char* origin;
    const char* cmd;
    const char* window;
    const char* webview;
    const char* group;  // dispatched to this group (with `command`) ...
    const char* command;
    const char* error;  // ... or refused with this text
  } cases[] = {
      {kDashboard, "plugin:window|title", "main", "main", nullptr, nullptr,
       "Command plugin:window|title not allowed by ACL"},
      {kLocal, "plugin:window|title", "main", "main", "window", "title", nullptr},
      {"https://halvo.localhost/", "plugin:window|title", "main", "main", "window", "title",
       nullptr},
      {"http://halvo.localhost:8080/index.html", "plugin:window|internal_toggle_maximize", "main",
       "main", "window", "internal_toggle_maximize", nullptr},
      {kLocal, "plugin:window|title", "main", "side-panel", "window", "title", nullptr},
      {kLocal, "plugin:window|set_title", "main", "main", nullptr, nullptr,
       "Command plugin:window|set_title not allowed by ACL"},
      {kLocal, "plugin:window|start_dragging", "main", "main", nullptr, nullptr,
       "Command plugin:window|start_dragging not allowed by ACL"},
      {kDashboard, "plugin:window|internal_toggle_maximize", "main", "main", nullptr, nullptr,
       "Command plugin:window|internal_toggle_maximize not allowed by ACL"},
      {kLocal, "plugin:tray|new", "main", "main", nullptr, nullptr, "plugin tray not found"},
      {kLocal, "plugin:path|join", "main", "main", nullptr, nullptr, "Command join not found"},
      {kDashboard, "plugin:__HALVO_CHANNEL__|fetch", "main", "main", "__HALVO_CHANNEL__", "fetch",
       nullptr},
      {kLocal, "plugin:__HALVO_CHANNEL__|fetch", "other", "other", "__HALVO_CHANNEL__", "fetch",
       nullptr},
      {kDashboard, "plugin:__HALVO_CHANNEL__|fetch|x", "main", "main", nullptr, nullptr,
       "Command plugin:__HALVO_CHANNEL__|fetch|x not allowed by ACL"},
      {kDashboard, "say_hello", "main", "main", nullptr, nullptr, "Command say_hello not found"},
      {kLocal, "say_hello", "main", "main", nullptr, nullptr, "Command say_hello not found"},
      {kLocal, "plugin:window", "main", "main", nullptr, nullptr,
       "Command plugin:window not allowed by ACL"},
      {kLocal, "plugin:", "main", "main", nullptr, nullptr, "Command plugin: not allowed by ACL"},
      {kLocal, "Plugin:window|title", "main", "main", nullptr, nullptr,
       "Command Plugin:window|title not found"},
      {kLocal, "plugin:window|title", "main2", "main", nullptr, nullptr,
       "Command plugin:window|title not allowed by ACL"},
      {kLocal, "plugin:window|title", "Main", "main", nullptr, nullptr,
       "Command plugin:window|title not allowed by ACL"},
      {"http://halvo.localhost.evil.org", "plugin:window|title", "main", "main", nullptr, nullptr,
       "Command plugin:window|title not allowed by ACL"},
      {"ftp://halvo.localhost", "plugin:window|title", "main", "main", nullptr, nullptr,
       "Command plugin:window|title not allowed by ACL"},
      {"http://127.0.0.1", "plugin:window|title", "main", "main", nullptr, nullptr,
       "Command plugin:window|title not allowed by ACL"},
  };
  // Every case must produce exactly one reply.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.origin) + " " + c.cmd + " in " + c.window + "/" + c.webview);
    calls.clear();
    const auto replies = admit(admission, c.origin, c.cmd, c.window, c.webview);
    ASSERT_EQ(replies.size(), 1u);
    if (c.error) {
      EXPECT_EQ(error_of(replies), c.error);
      // The declined path case is the only refusal that reaches a group; every other refusal
      // happens before dispatch.
      const bool declined = std::string(c.error) == "Command join not found";
      EXPECT_EQ(calls.size(), declined ? 1u : 0u);
    } else {
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].group, c.group);
      EXPECT_EQ(calls[0].cmd, c.command);
      EXPECT_TRUE(std::holds_alternative<host::JsonReply>(replies[0]));
    }
  }
}

// The local title call is admitted by one grant. The channel fetch from the dashboard reaches its
// group with zero admitted grants.
TEST_F(AdmissionTest, HandlersReceiveTheAdmittedGrants) {
  const Admission admission(kRunKey, table, table_mutex, registry);
  admit(admission, "http://halvo.localhost", "plugin:window|title");
  admit(admission, "https://dashboard.velmar.example", "plugin:__HALVO_CHANNEL__|fetch");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].admitted, 1u);
  EXPECT_EQ(calls[1].admitted, 0u);
}

// Keys that are one character off, empty, one character longer, or contain a newline. Each must
// give no reply, no call, and exactly one diagnostic line ending in '\n' that names the header and
// quotes the wrong key, but never the quoted run key.
TEST_F(AdmissionTest, WrongInvokeKeyIsDroppedWithOneLineThatHidesTheRunKey) {
  Admission admission(kRunKey, table, table_mutex, registry);
  std::ostringstream diagnostics;
  admission.set_diagnostics(diagnostics);
  const std::string wrong[] = {"r0Key.Of-Twenty:Chaz", "", "r0Key.Of-Twenty:Char!", "line\nbreak"};
  for (const std::string& key : wrong) {
    diagnostics.str("");
    const auto replies =
        admit(admission, "http://halvo.localhost", "plugin:window|title", "main", "main", key);
    EXPECT_TRUE(replies.empty()) << key;
    EXPECT_TRUE(calls.empty()) << key;
    const std::string line = diagnostics.str();
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    EXPECT_EQ(line.back(), '\n');
    EXPECT_NE(line.find("Halvo-Invoke-Key"), std::string::npos) << line;
    // dump() quotes and escapes the key, e.g. line\nbreak appears as "line\\nbreak" inside quotes,
    // so a newline in a key cannot split the diagnostic line.
    EXPECT_NE(line.find(nlohmann::json(key).dump()), std::string::npos) << line;
    EXPECT_EQ(line.find(std::string("\"") + kRunKey + "\""), std::string::npos) << line;
  }
  // Commands without a group are dropped just the same.
  EXPECT_TRUE(admit(admission, "http://halvo.localhost", "hello", "main", "main", "x").empty());
}

// A capital "P" stops the text from being a plugin command, so the application handler receives
// the full string unchanged.
TEST_F(AdmissionTest, ApplicationHandlerGetsUngroupedCommandsWhole) {
  std::vector<std::string> seen;
  const Admission admission(kRunKey, table, table_mutex, registry, [&](Invocation& inv) {
    seen.push_back(inv.request.cmd);
    inv.reply(host::JsonReply{"1"});
    return true;
  });
  const auto replies = admit(admission, "https://dashboard.velmar.example", "Plugin:window|title");
  EXPECT_EQ(seen, std::vector<std::string>{"Plugin:window|title"});
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<host::JsonReply>(replies[0]));
}

TEST_F(AdmissionTest, DeniedEntriesRemoteGrantsAndTheAppCommandFlag) {
  // local_main: local origin, window "main", any web view. dashboard_panel: dashboard pages in web
  // view "panel", with no window list. remote_anywhere matches any https remote page in any
  // window.
  const CommandGrant local_main{LocalContext{}, {"main"}, {}, std::nullopt};
  const CommandGrant dashboard_panel{
      config::make_remote_context("https://dashboard.velmar.example/*"),
      {},
      {"panel"},
      std::nullopt};
  const CommandGrant remote_anywhere{
      config::make_remote_context("https://*/*"), {"*"}, {}, std::nullopt};
  // Arguments in order: catalogue, allowed entries, denied entries, command scopes, global scopes,
  // and the flag that sends ungrouped commands through the table.
  const PermissionTable custom(
      {},
      {{"plugin:window|title", {local_main}},
       {"plugin:window|theme", {dashboard_panel}},
       {"plugin:window|scale_factor", {local_main}},
       {"hello", {local_main}}},
      {{"plugin:window|title", {local_main}}, {"plugin:window|scale_factor", {remote_anywhere}}},
      {}, {}, /*checks_app_commands=*/true);
  std::vector<std::string> app_seen;
  const Admission admission(kRunKey, custom, table_mutex, registry, [&](Invocation& inv) {
    app_seen.push_back(inv.request.cmd);
    inv.reply(host::JsonReply{"1"});
    return true;
  });
  constexpr const char* kLocal = "http://halvo.localhost";
  constexpr const char* kDashboard = "https://dashboard.velmar.example/app";
  // Denied for the local origin wins over the allowed entry.
  EXPECT_EQ(error_of(admit(admission, kLocal, "plugin:window|title")),
            "Command plugin:window|title not allowed by ACL");
  // A denied entry for remote origins does not touch local ones.
  admit(admission, kLocal, "plugin:window|scale_factor");
  // A remote grant by URL pattern and web view label.
  admit(admission, kDashboard, "plugin:window|theme", "main", "panel");
  EXPECT_EQ(error_of(admit(admission, kDashboard, "plugin:window|theme", "main", "main")),
            "Command plugin:window|theme not allowed by ACL");
  EXPECT_EQ(
      error_of(admit(admission, "https://other.example/", "plugin:window|theme", "main", "panel")),
      "Command plugin:window|theme not allowed by ACL");
  // Only scale_factor from the local origin and theme in the panel web view reached the window
  // group.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].cmd, "scale_factor");
  EXPECT_EQ(calls[1].cmd, "theme");
  // With the flag set, commands without a group pass the table too.
  admit(admission, kLocal, "hello");
  // "goodbye" has no allowed entry, so it is refused; "hello" passes through local_main.
  EXPECT_EQ(error_of(admit(admission, kLocal, "goodbye")), "Command goodbye not allowed by ACL");
  EXPECT_EQ(app_seen, std::vector<std::string>{"hello"});
}

TEST(OriginClassification, LocalHostFrontEndAddressAndContentSchemes) {
  EXPECT_EQ(classify_origin(url("http://halvo.localhost:1234/a?b")), RequestOrigin{LocalOrigin{}});
  EXPECT_EQ(classify_origin(url("https://halvo.localhost")), RequestOrigin{LocalOrigin{}});
  const Url remote = url("https://app.example.com/");
  EXPECT_EQ(classify_origin(remote), RequestOrigin{RemoteOrigin{remote}});

  OriginRules dev;
  dev.frontend_url = url("http://127.0.0.1:1430/");
  EXPECT_EQ(classify_origin(url("http://127.0.0.1:1430/page"), dev), RequestOrigin{LocalOrigin{}});
  EXPECT_NE(classify_origin(url("http://127.0.0.1:1431/"), dev), RequestOrigin{LocalOrigin{}});
  EXPECT_NE(classify_origin(url("https://127.0.0.1:1430/"), dev), RequestOrigin{LocalOrigin{}});
  // Without dev rules, the dev address is an ordinary remote origin.
  EXPECT_NE(classify_origin(url("http://127.0.0.1:1430/")), RequestOrigin{LocalOrigin{}});

  OriginRules schemes;
  schemes.content_schemes = {"assets"};
  EXPECT_EQ(classify_origin(url("https://assets.localhost/x"), schemes),
            RequestOrigin{LocalOrigin{}});
  EXPECT_NE(classify_origin(url("ftp://assets.localhost/x"), schemes),
            RequestOrigin{LocalOrigin{}});
  EXPECT_NE(classify_origin(url("http://assets/x"), schemes), RequestOrigin{LocalOrigin{}});
  EXPECT_NE(classify_origin(url("https://assets.localhost/x")), RequestOrigin{LocalOrigin{}});
}

// Compares whole keys, length included; the 4-byte view "abc\0" differs from "abc" only by its
// trailing NUL.
TEST(InvokeKey, ComparesWholeKeys) {
  EXPECT_TRUE(invoke_keys_equal("abc", "abc"));
  EXPECT_TRUE(invoke_keys_equal("", ""));
  EXPECT_FALSE(invoke_keys_equal("abc", "abd"));
  EXPECT_FALSE(invoke_keys_equal("abc", "ab"));
  EXPECT_FALSE(invoke_keys_equal("abc", "abcd"));
  EXPECT_FALSE(invoke_keys_equal("abc", std::string_view("abc\0", 4)));
}

}  // namespace
}  // namespace velmar::access
