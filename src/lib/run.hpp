// The program's start-up and shutdown: builds the CompiledContext on its own thread, hands it
// to the shell and runs the event loop; turns every way of ending into an exit code.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <string_view>

#include "lib/builder_thread.hpp"
#include "lib/shell.hpp"
#include "lib/window_host.hpp"

namespace velmar {

inline constexpr int kExitNormal = 0;
inline constexpr int kExitFatal = 101;

inline constexpr std::string_view kThreadNotStartedText = "unable to create thread with 8MiB stack";
inline constexpr std::string_view kRunFailedText = "failed to run application: ";
inline constexpr std::string_view kSetupFailedText = "Failed to setup app: ";

// What start-up is made of. The product passes build_compiled_context and the GTK host; tests
// pass their own.
struct Startup {
  ContextBuilder build_context = {};
  std::function<std::unique_ptr<WindowHost>()> make_host = {};
  std::ostream* err = nullptr;  // standard error when null
  std::size_t builder_stack_size = kBuilderStackSize;
  GroupFactory group_factory = portable_group_factory();  // the built-in groups by name
  std::function<void(Shell&)> on_built = {};  // sees the shell before its loop starts
};

// The program's own setup step: does nothing and succeeds.
Result<void> program_setup();

// Runs the program; returns the process exit code (0, or 101 after a fatal error, whose report
// has been written to the error stream).
int run(const Startup& startup);

}  // namespace velmar
