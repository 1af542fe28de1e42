// Builds the CompiledContext on a dedicated thread with a large stack and hands it back
// through the join.
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>

#include "compiled_context.hpp"
#include "lib/result.hpp"

namespace velmar {

inline constexpr std::size_t kBuilderStackSize = 0x800000;  // 8 MiB
// The builder thread's name. Linux shows only its first 15 bytes.
inline constexpr std::string_view kBuilderThreadName = "creating-generated-context-value";
static_assert(kBuilderThreadName.size() == 32);
// Written by the main thread after the builder thread has reported its own failure.
inline constexpr std::string_view kContextCreationFailedLine =
    "creating the generated context failed during creation.\n";
static_assert(kContextCreationFailedLine.size() == 55);

using ContextBuilder = std::function<Result<CompiledContext>()>;

// The thread could not be created; the system's error text.
struct BuilderThreadNotStarted {
  std::string system_error;
};
// Building failed on the thread, which has already written its fatal report.
struct BuilderFailed {};

using BuilderOutcome = std::variant<CompiledContext, BuilderThreadNotStarted, BuilderFailed>;

// Runs build() on a new thread named kBuilderThreadName with the given stack size, waits for
// it and returns what it built. A failure inside build() (an error or an exception) is reported
// on that thread to err.
BuilderOutcome build_on_builder_thread(const ContextBuilder& build, std::ostream& err,
                                       std::size_t stack_size = kBuilderStackSize);

}  // namespace velmar
