/*
 * Tests the registry that owns command groups: add refuses null and duplicate names,
 * initialize_all passes each group the settings entry stored under its name, and dispatch sends an
 * invocation to the group whose name matches exactly. FakeGroup records each command it handles
 * and the settings it receives in state the test can still read after ownership moves into the
 * registry. The last test uses a second thread to show that dispatch keeps the registry locked
 * until the handler returns.
 */
#include "lib/command_group.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace velmar {
namespace {

// Test double whose handle records the request's cmd. It then returns the injected handler's
// result, or true when no handler was given, so a group accepts by default.
class FakeGroup : public CommandGroup {
 public:
  using Handler = std::function<bool(Invocation&)>;
  FakeGroup(std::string name, Handler handler = nullptr)
      : name_(std::move(name)), handler_(std::move(handler)) {}
  std::string_view name() const override { return name_; }
  void initialize(const nlohmann::json& settings) override { *settings_seen = settings; }
  bool handle(Invocation& invocation) override {
    handled.push_back(invocation.request.cmd);
    return handler_ ? handler_(invocation) : true;
  }

  // Held by shared_ptr so a test can keep a copy before moving the group into the registry. It
  // starts as the string "unset", which tells a group that was never initialized apart from one
  // that was given null.
  std::shared_ptr<nlohmann::json> settings_seen = std::make_shared<nlohmann::json>("unset");
  std::vector<std::string> handled;

 private:
  std::string name_;
  Handler handler_;
};

// Builds an invocation with only the request command set; every other field keeps its default.
Invocation invocation_for(std::string cmd) {
  Invocation inv;
  inv.request.cmd = std::move(cmd);
  return inv;
}

TEST(CommandGroupRegistry, KeepsUniqueNamesInRegistrationOrder) {
  CommandGroupRegistry registry;
  EXPECT_TRUE(registry.add(std::make_unique<FakeGroup>("path")));
  EXPECT_TRUE(registry.add(std::make_unique<FakeGroup>("event")));
  // A second "path" is refused, and the names check below shows it is not stored twice.
  EXPECT_FALSE(registry.add(std::make_unique<FakeGroup>("path")));
  EXPECT_TRUE(registry.add(std::make_unique<FakeGroup>("Path")));  // names are case-sensitive
  EXPECT_FALSE(registry.add(nullptr));
  // Only the three accepted adds appear, in the order they were added, so rejected entries leave
  // no trace.
  EXPECT_EQ(registry.names(), (std::vector<std::string>{"path", "event", "Path"}));
}

TEST(CommandGroupRegistry, InitializesEachGroupWithItsSettingsOrNull) {
  CommandGroupRegistry registry;
  auto window = std::make_unique<FakeGroup>("window");
  auto event = std::make_unique<FakeGroup>("event");
  const auto window_seen = window->settings_seen, event_seen = event->settings_seen;
  ASSERT_TRUE(registry.add(std::move(window)));
  ASSERT_TRUE(registry.add(std::move(event)));
  // "other" matches no group and is ignored. "event" has no entry, so it is initialized with null,
  // which overwrites its "unset" marker.
  registry.initialize_all({{"window", nlohmann::json{{"a", 1}}}, {"other", 2}});
  EXPECT_EQ(*window_seen, (nlohmann::json{{"a", 1}}));
  EXPECT_TRUE(event_seen->is_null());
}

TEST(CommandGroupRegistry, DispatchesByExactNameAndReportsMissingOrDeclining) {
  CommandGroupRegistry registry;
  auto window = std::make_unique<FakeGroup>("window");
  auto* window_ptr = window.get();
  auto app = std::make_unique<FakeGroup>("app", [](Invocation&) { return false; });
  auto* app_ptr = app.get();
  ASSERT_TRUE(registry.add(std::move(window)));
  ASSERT_TRUE(registry.add(std::move(app)));

  Invocation inv = invocation_for("title");
  EXPECT_EQ(registry.dispatch("window", inv), DispatchResult::Handled);
  EXPECT_EQ(window_ptr->handled, std::vector<std::string>{"title"});

  Invocation other = invocation_for("title");
  // Lookup is exact: a different case, the empty name and an unregistered name each give
  // NoSuchGroup without calling any handler.
  EXPECT_EQ(registry.dispatch("Window", other), DispatchResult::NoSuchGroup);
  EXPECT_EQ(registry.dispatch("", other), DispatchResult::NoSuchGroup);
  EXPECT_EQ(registry.dispatch("tray", other), DispatchResult::NoSuchGroup);
  // A group whose handle returns false yields Declined, yet the call still reached it, as its
  // handled list shows.
  EXPECT_EQ(registry.dispatch("app", other), DispatchResult::Declined);
  EXPECT_EQ(app_ptr->handled, std::vector<std::string>{"title"});
  EXPECT_EQ(window_ptr->handled.size(), 1u);
}

// The handler starts a reader that calls names() and then sleeps for 100 ms. If names() must wait
// for the lock that dispatch holds, the flag is still false when the handler reads it. The reader
// is joined after dispatch to confirm it then finishes.
TEST(CommandGroupRegistry, HoldsItsLockWhileAHandlerRuns) {
  CommandGroupRegistry registry;
  std::atomic<bool> names_returned{false};
  // Starts true, so the test fails unless the handler actually ran and stored what it saw.
  bool returned_during_handler = true;
  std::thread reader;
  ASSERT_TRUE(registry.add(std::make_unique<FakeGroup>("slow", [&](Invocation&) {
    reader = std::thread([&] {
      (void)registry.names();
      names_returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    returned_during_handler = names_returned.load();
    return true;
  })));
  Invocation inv = invocation_for("x");
  EXPECT_EQ(registry.dispatch("slow", inv), DispatchResult::Handled);
  EXPECT_FALSE(returned_during_handler);
  reader.join();
  EXPECT_TRUE(names_returned);
}

}  // namespace
}  // namespace velmar
