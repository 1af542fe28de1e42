/*
 * Drives start-up in order: names the main thread, prepares the shell builder, builds the context
 * on its own thread, creates the host and runs the shell until its loop ends. Every failure, any
 * exception included, becomes a report on the error stream and exit code 101. A normal end returns
 * the shell's own exit code.
 */
#include "lib/run.hpp"

#include <exception>
#include <iostream>
#include <string>

#include "lib/threads.hpp"

namespace velmar {

Result<void> program_setup() {
  return {};
}

namespace {

// Flushes so the report is written out before the exit code is returned.
int fatal(std::ostream& err, std::string_view message) {
  err << fatal_report(kMainThreadName, message) << std::flush;
  return kExitFatal;
}

int run_steps(const Startup& startup, std::ostream& err) {
  name_main_thread();

  auto builder = Builder::with_defaults();
  // An invoke key that cannot be drawn stops start-up before any thread is created.
  if (!builder) return fatal(err, builder.error().message);
  builder->set_setup(program_setup);
  builder->set_group_factory(startup.group_factory);

  auto built = build_on_builder_thread(startup.build_context, err, startup.builder_stack_size);
  if (auto* not_started = std::get_if<BuilderThreadNotStarted>(&built))
    return fatal(err, std::string(kThreadNotStartedText) + ": " + not_started->system_error);
  // The builder thread has already written its fatal report, so only the closing line is added
  // here, not a second report.
  if (std::holds_alternative<BuilderFailed>(built)) {
    err << kContextCreationFailedLine << std::flush;
    return kExitFatal;
  }

  auto host = startup.make_host();
  auto outcome = std::move(builder).value().run(std::move(std::get<CompiledContext>(built)), *host,
                                                startup.on_built);
  if (!outcome) return fatal(err, std::string(kRunFailedText) + outcome.error().message);
  // A fatal error raised inside the loop is reported from the main thread. Otherwise the loop's
  // exit code becomes the process exit code.
  if (auto* failed = std::get_if<ShellFatal>(&*outcome)) return fatal(err, failed->message);
  return std::get<ShellExit>(*outcome).code;
}

}  // namespace

int run(const Startup& startup) {
  std::ostream& err = startup.err ? *startup.err : std::cerr;
  try {
    return run_steps(startup, err);
  } catch (const std::exception& e) {
    return fatal(err, e.what());
  } catch (...) {
    return fatal(err, "unknown error");
  }
}

}  // namespace velmar
