/*
 * Drives run with a fake window host through the normal path and every fatal path. Startup
 * supplies the context builder, the host factory, the error stream and an optional hook that sees
 * the built shell. run builds the context on its own named thread, then creates the event loop,
 * registers groups, runs, opens windows and quits after the last window is destroyed. A clean exit
 * returns 0; each fatal error returns 101 after writing a thread failure report.
 */
#include "lib/run.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <regex>
#include <sstream>
#include <stdexcept>

#include "fake_window_host.hpp"
#include "lib/threads.hpp"

namespace velmar {
namespace {

using testing::FakeHost;
using testing::test_context;
using Log = std::vector<std::string>;

// Comma-joins the items with no separator before the first.
std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : ",") + item;
  return out;
}

// Where and how the context builder runs, as seen from inside it.
std::string describe_current_thread() {
  // Linux thread names hold at most 16 bytes including the terminator, so a longer name reads back
  // cut to 15 characters.
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  // pthread_getattr_np fills attr for the running thread and must be paired with
  // pthread_attr_destroy.
  pthread_attr_t attr;
  size_t stack = 0;
  pthread_getattr_np(pthread_self(), &attr);
  pthread_attr_getstacksize(&attr, &stack);
  pthread_attr_destroy(&attr);
  return std::string(name) + (on_main_thread() ? " main-thread" : " own-thread") +
         " stack=" + std::to_string(stack);
}

TEST(Run, StepsRunInOrderAndClosingTheLastWindowEndsWithZero) {
  Log log;
  std::ostringstream err;
  Startup startup{
      .build_context =
          [&] {
            log.push_back("context on " + describe_current_thread());
            // The second argument lists window labels; per the expected log, "hidden?" is listed
            // but its window is not created.
            return Result<CompiledContext>(test_context(log, {"main", "hidden?", "second"}));
          },
      .make_host = [&] { return std::make_unique<FakeHost>(log); },
      .err = &err,
      .on_built = [&](Shell& shell) { log.push_back("groups " + join(shell.groups().names())); },
  };

  EXPECT_EQ(run(startup), 0);
  // The builder thread's name creating-generated-context-value reads back as its first 15
  // characters, with an 8388608-byte (8 MiB) stack. Closing main leaves second open, and quit
  // follows only the second window's destruction.
  EXPECT_EQ(log, (Log{
                     "context on creating-genera own-thread stack=8388608",
                     "event-loop",
                     "groups path,event,window,webview,app,resources,image,menu,__HALVO_CHANNEL__",
                     "run",
                     "window:main icon:32x32",
                     "window:second icon:32x32",  // "hidden" is listed without create
                     "content-setup",
                     "close-request:main",
                     "destroyed:main",
                     "close-request:second",
                     "destroyed:second",
                     "quit",
                 }));
  EXPECT_EQ(err.str(), "");
}

// prepare may be empty, and builder_stack_size lets one case ask for a stack the system cannot
// give.
struct FailureCase {
  std::string name;
  std::function<Result<CompiledContext>(Log&)> build_context;
  std::function<void(FakeHost&)> prepare;
  std::size_t builder_stack_size;
  std::string expected_err;  // a regular expression over the whole error output
  Log expected_log;
};

Result<CompiledContext> main_window(Log& log) {
  return test_context(log);
}

// Errors returned and exceptions thrown by the builder are both reported under the builder
// thread's full name, followed by a line saying creation failed.
TEST(Run, EveryFatalErrorEndsWith101AndItsReport) {
  // A stack of 1 << 62 bytes makes thread creation fail with an OS error before the builder runs,
  // so nothing is logged.
  const std::vector<FailureCase> cases = {
      {"builder thread cannot start",
       main_window,
       {},
       std::size_t{1} << 62,
       R"(thread 'main' failed: unable to create thread with 8MiB stack: .+ \(os error \d+\)\n)",
       {}},
      {"building the context fails",
       [](Log&) -> Result<CompiledContext> { return make_error("invalid dashboard address"); },
       {},
       kBuilderStackSize,
       "thread 'creating-generated-context-value' failed: invalid dashboard address\n"
       "creating the generated context failed during creation\\.\n",
       {}},
      {"building the context throws",
       [](Log&) -> Result<CompiledContext> { throw std::runtime_error("out of luck"); },
       {},
       kBuilderStackSize,
       "thread 'creating-generated-context-value' failed: out of luck\n"
       "creating the generated context failed during creation\\.\n",
       {}},
      {"the event loop cannot be created",
       main_window,
       [](FakeHost& host) { host.fail_event_loop = true; },
       kBuilderStackSize,
       "thread 'main' failed: failed to run application: no display\n",
       {"event-loop"}},
      {"a window cannot be created",
       [](Log& log) -> Result<CompiledContext> {
         return test_context(log, {"main", "second"});
       },
       [](FakeHost& host) { host.failing_windows = {"main"}; },
       kBuilderStackSize,
       "thread 'main' failed: Failed to setup app: cannot create main\n",
       {"event-loop", "run", "window:main icon:32x32", "quit"}},
      {"two windows share a label",
       [](Log& log) -> Result<CompiledContext> {
         return test_context(log, {"main", "main"});
       },
       {},
       kBuilderStackSize,
       "thread 'main' failed: Failed to setup app: a window with the label `main` already "
       "exists\n",
       {"event-loop", "run", "window:main icon:32x32", "quit"}},
      {"a handler fails inside the loop",
       main_window,
       [](FakeHost& host) {
         host.user = [](FakeHost&) { throw std::runtime_error("handler failed"); };
       },
       kBuilderStackSize,
       "thread 'main' failed: handler failed\n",
       {"event-loop", "run", "window:main icon:32x32", "content-setup"}},
  };

  // Each case gets its own log and stream. A failed window creation still logs quit, while a
  // handler throwing inside the loop stops the log at content-setup.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Log log;
    std::ostringstream err;
    Startup startup{
        .build_context = [&] { return c.build_context(log); },
        .make_host =
            [&] {
              auto host = std::make_unique<FakeHost>(log);
              if (c.prepare) c.prepare(*host);
              return host;
            },
        .err = &err,
        .builder_stack_size = c.builder_stack_size,
    };
    EXPECT_EQ(run(startup), 101);
    // regex_match must cover the whole output, so any extra line fails the case.
    EXPECT_TRUE(std::regex_match(err.str(), std::regex(c.expected_err))) << err.str();
    EXPECT_EQ(log, c.expected_log);
  }
}

}  // namespace
}  // namespace velmar
