/*
 * Tests Builder and Shell directly against a fake host. builder.run consumes the builder, takes a
 * compiled context, a host and an optional hook that runs with the built shell, and returns either
 * an error or a loop outcome holding ShellExit or ShellFatal. The cases cover the invoke key, the
 * setup step, group registration order and settings, and the channel data store. They also cover
 * which built-in groups really handle commands, close vetoes with window events, the main-thread
 * rule and the fixed-runtime environment variable.
 */
#include "lib/shell.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <thread>

#include "fake_window_host.hpp"
#include "host/bridge/host_scripts.hpp"

namespace velmar {
namespace {

using testing::FakeHost;
using testing::test_context;
using Log = std::vector<std::string>;

// A failed default build is recorded as a test failure through EXPECT.
Builder default_builder() {
  auto builder = Builder::with_defaults();
  EXPECT_TRUE(builder.ok());
  return std::move(builder).value();
}

// Each key is 20 characters, and two builders must get different keys.
TEST(Builder, DrawsAFreshInvokeKeyEachTime) {
  auto a = default_builder(), b = default_builder();
  EXPECT_EQ(a.invoke_key().size(), 20u);
  EXPECT_NE(a.invoke_key(), b.invoke_key());
}

TEST(Shell, SetupStepRunsLastAndItsFailureIsFatal) {
  for (bool setup_fails : {false, true}) {
    SCOPED_TRACE(setup_fails);
    Log log;
    FakeHost host(log);
    auto builder = default_builder();
    // Setup runs after content setup. A returned error becomes a ShellFatal prefixed "Failed to
    // setup app: ", and the loop quits without closing any window.
    builder.set_setup([&]() -> Result<void> {
      log.push_back("setup");
      if (setup_fails) return make_error("no luck");
      return {};
    });
    // run consumes the builder, which is why it is moved.
    auto outcome = std::move(builder).run(test_context(log), host);
    // The outcome is ok even when setup fails, because the fatal result travels inside the outcome
    // value rather than as its error.
    ASSERT_TRUE(outcome.ok());
    Log expected = {"event-loop", "run", "window:main icon:32x32", "content-setup", "setup"};
    if (setup_fails) {
      expected.push_back("quit");
      ASSERT_TRUE(std::holds_alternative<ShellFatal>(*outcome));
      EXPECT_EQ(std::get<ShellFatal>(*outcome).message, "Failed to setup app: no luck");
    } else {
      expected.insert(expected.end(), {"close-request:main", "destroyed:main", "quit"});
      ASSERT_TRUE(std::holds_alternative<ShellExit>(*outcome));
      EXPECT_EQ(std::get<ShellExit>(*outcome).code, 0);
    }
    EXPECT_EQ(log, expected);
  }
}

// Records the settings it was initialized with.
struct RecordingGroup final : CommandGroup {
  std::string group_name;
  std::vector<std::string>& log;
  RecordingGroup(std::string n, std::vector<std::string>& l) : group_name(std::move(n)), log(l) {}
  std::string_view name() const override { return group_name; }
  // Logs name=settings with the settings as JSON text. handle returns false, so this group never
  // claims an invocation.
  void initialize(const nlohmann::json& settings) override {
    log.push_back(group_name + "=" + settings.dump());
  }
  bool handle(Invocation&) override { return false; }
};

TEST(Shell, RegistersBuiltinGroupsFirstAndInitializesEachWithItsSettings) {
  Log log, inits;
  FakeHost host(log);
  auto context = test_context(log);
  // Only "extra" gets settings, so "plain" is initialized with JSON null.
  context.settings.group_settings = {{"extra", nlohmann::json{{"depth", 2}}}};
  auto builder = default_builder();
  builder.add_group(std::make_unique<RecordingGroup>("extra", inits));
  builder.add_group(std::make_unique<RecordingGroup>("plain", inits));
  std::vector<std::string> names;
  auto outcome = std::move(builder).run(std::move(context), host,
                                        [&](Shell& shell) { names = shell.groups().names(); });
  ASSERT_TRUE(outcome.ok());
  // Built-in groups come first in a fixed order, then added groups in the order they were added.
  EXPECT_EQ(names,
            (std::vector<std::string>{"path", "event", "window", "webview", "app", "resources",
                                      "image", "menu", "__HALVO_CHANNEL__", "extra", "plain"}));
  EXPECT_EQ(inits, (Log{R"(extra={"depth":2})", "plain=null"}));
}

TEST(Shell, TheChannelGroupHandsOutTheShellsChannelDataOnce) {
  Log log;
  FakeHost host(log);
  std::vector<DispatchResult> results;
  std::vector<std::string> replies;
  auto outcome = default_builder().run(test_context(log), host, [&](Shell& shell) {
    // store returns an id that the request names in the channel id header. The first fetch replies
    // with the stored JSON and the second finds nothing, so an entry can be fetched only once.
    uint32_t id = shell.channel_data()->store(host::JsonReply{"[1,2]"});
    for (int attempt = 0; attempt < 2; ++attempt) {
      Invocation invocation;
      invocation.request.cmd = "fetch";
      invocation.request.headers = {
          {std::string(host::bridge::kChannelIdHeader), std::to_string(id)}};
      invocation.reply = host::Replier([&](host::BridgeReply reply) {
        if (auto* json = std::get_if<host::JsonReply>(&reply)) replies.push_back(json->json);
        if (auto* error = std::get_if<host::ErrorReply>(&reply))
          replies.push_back(error->value.dump());
      });
      results.push_back(shell.groups().dispatch(host::bridge::kChannelGroup, invocation));
    }
  });
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(results, (std::vector{DispatchResult::Handled, DispatchResult::Handled}));
  // Both dispatches count as Handled; the miss is reported through the reply as an error value.
  EXPECT_EQ(replies, (Log{"[1,2]", R"("data not found")"}));
}

// An event host with one web view "main" in window "main" that records the scripts it gets.
struct RecordingEventHost final : host::events::EventHost {
  std::vector<std::string> scripts;
  std::vector<host::events::WebviewInfo> webviews() const override { return {{"main", "main"}}; }
  // Accepts scripts only for the label main and reports failure for any other label.
  bool evaluate_script(std::string_view label, std::string script) override {
    if (label != "main") return false;
    scripts.push_back(std::move(script));
    return true;
  }
};

// Builds a request from web view main in window main whose reply pushes JSON or error text into
// replies. replies is captured by reference, so it must outlive every reply.
Invocation invocation_of(std::string cmd, nlohmann::json body, std::vector<std::string>& replies) {
  Invocation invocation;
  invocation.request.cmd = std::move(cmd);
  invocation.request.body = std::move(body);
  invocation.webview_label = invocation.window_label = "main";
  invocation.reply = host::Replier([&replies](host::BridgeReply reply) {
    if (auto* json = std::get_if<host::JsonReply>(&reply)) replies.push_back(json->json);
    if (auto* error = std::get_if<host::ErrorReply>(&reply)) replies.push_back(error->value.dump());
  });
  return invocation;
}

TEST(Shell, BuiltinGroupsAreRealWhereThePlatformAllowsAndListenersGoWithTheirWebview) {
  Log log;
  FakeHost host(log);
  auto event_host = std::make_shared<RecordingEventHost>();
  std::vector<DispatchResult> results;
  std::vector<std::string> replies;
  bool vetoes_before = false, vetoes_after = true;
  auto outcome = default_builder().run(test_context(log), host, [&](Shell& shell) {
    shell.bind_event_host(event_host);
    auto basename = invocation_of("basename", {{"path", "/tmp/a/file.txt"}}, replies);
    results.push_back(shell.groups().dispatch("path", basename));
    auto title = invocation_of("title", nullptr, replies);
    // The window group declines "title" and sends no reply, which is why only two replies come
    // back.
    results.push_back(shell.groups().dispatch("window", title));  // still a placeholder
    auto listen = invocation_of(
        "listen",
        {{"event", "halvo://close-requested"}, {"target", {{"kind", "Any"}}}, {"handler", 9}},
        replies);
    results.push_back(shell.groups().dispatch("event", listen));
    // A close-requested listener in main makes that window veto closing. Closing the web view
    // drops its listeners, so the veto goes away.
    vetoes_before = shell.events()->window_listens_for_close("main");
    shell.webview_closed("main");
    vetoes_after = shell.events()->window_listens_for_close("main");
  });
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(results, (std::vector{DispatchResult::Handled, DispatchResult::Declined,
                                  DispatchResult::Handled}));
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0], R"("file.txt")");
  // Exactly one script reached the bound host: the one the listen registration sent.
  EXPECT_EQ(event_host->scripts.size(), 1u);  // the listen script, through the bound host
  EXPECT_TRUE(vetoes_before);
  EXPECT_FALSE(vetoes_after);
}

TEST(Shell, WithoutAGroupFactoryEveryBuiltinGroupIsAPlaceholder) {
  Log log;
  FakeHost host(log);
  auto builder = default_builder();
  // An empty factory makes every built-in group a placeholder that declines and never replies.
  builder.set_group_factory({});
  DispatchResult result = DispatchResult::Handled;
  std::vector<std::string> replies;
  auto outcome = std::move(builder).run(test_context(log), host, [&](Shell& shell) {
    auto basename = invocation_of("basename", {{"path", "/tmp/a/file.txt"}}, replies);
    result = shell.groups().dispatch("path", basename);
  });
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(result, DispatchResult::Declined);
  EXPECT_TRUE(replies.empty());
}

TEST(Shell, AGroupNameTakenTwiceFailsTheBuild) {
  Log log;
  FakeHost host(log);
  auto builder = default_builder();
  // A group named like a built-in fails registration after the event loop exists but before run,
  // so only event-loop is logged.
  builder.add_group(std::make_unique<BuiltinGroup>("window"));
  auto outcome = std::move(builder).run(test_context(log), host);
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().message, "a command group named window is already registered");
  EXPECT_EQ(log, (Log{"event-loop"}));
}

TEST(Shell, VetoedCloseKeepsTheWindowAndOnlyTheLastWindowGoneEndsTheLoop) {
  Log log, events;
  FakeHost host(log);
  // Runs inside the loop. The veto keeps main open and second closes, so quit must not have
  // happened yet; destroying main directly then ends the loop.
  host.user = [&](FakeHost& h) {
    h.request_close("main");    // vetoed
    h.request_close("second");  // closes; "main" is still open
    events.push_back(h.quit_called ? "quit too early" : "still running");
    h.destroy_window("main");  // the page closes its window itself
  };
  auto builder = default_builder();
  auto outcome =
      std::move(builder).run(test_context(log, {"main", "second"}), host, [&](Shell& shell) {
        // The veto covers only main. Listeners still see the close request even when it is vetoed.
        shell.add_close_veto([](std::string_view label) { return label == "main"; });
        shell.add_window_event_listener([&](std::string_view label, const WindowEvent& event) {
          const char* kind = std::holds_alternative<window_event::CloseRequested>(event) ? "close"
                             : std::holds_alternative<window_event::Destroyed>(event) ? "destroyed"
                                                                                      : "other";
          events.push_back(std::string(label) + ":" + kind);
        });
      });
  ASSERT_TRUE(outcome.ok());
  ASSERT_TRUE(std::holds_alternative<ShellExit>(*outcome));
  EXPECT_EQ(std::get<ShellExit>(*outcome).code, 0);
  EXPECT_EQ(events, (Log{"main:close", "second:close", "second:destroyed", "still running",
                         "main:destroyed"}));
  EXPECT_EQ(log.back(), "quit");
}

TEST(Shell, TheEventLoopIsCreatedOnlyOnTheMainThread) {
  Log log;
  FakeHost host(log);
  std::optional<Result<LoopOutcome>> outcome;
  // On a non-main thread run fails before touching the host, so the log stays empty.
  std::thread other([&] { outcome.emplace(default_builder().run(test_context(log), host)); });
  other.join();
  ASSERT_FALSE(outcome->ok());
  EXPECT_EQ(outcome->error().message, "the event loop must be created on the main thread");
  EXPECT_TRUE(log.empty());
}

TEST(Shell, OnlyAFixedRuntimeSetsTheEngineFolderVariable) {
  // Clears the variable first so a value left in the environment cannot decide the unfixed case.
  unsetenv(kFixedRuntimeVariable);
  for (bool fixed : {false, true}) {
    SCOPED_TRACE(fixed);
    Log log;
    FakeHost host(log);
    auto context = test_context(log);
    if (fixed) context.settings.web_engine_install_mode = config::FixedRuntime{"runtime/engine"};
    ASSERT_TRUE(default_builder().run(std::move(context), host).ok());
    const char* value = getenv(kFixedRuntimeVariable);
    if (!fixed) {
      EXPECT_EQ(value, nullptr);
      continue;
    }
    ASSERT_NE(value, nullptr);
    // The fixed runtime folder is resolved against the executable's own folder, read from
    // /proc/self/exe.
    auto exe_dir = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    EXPECT_EQ(std::filesystem::path(value), exe_dir / "runtime/engine");
  }
  // Unset again so later tests in the same process start without the variable.
  unsetenv(kFixedRuntimeVariable);
}

}  // namespace
}  // namespace velmar
