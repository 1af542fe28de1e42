/*
 * Runs a context builder on a newly created pthread with a chosen stack size, and blocks until
 * that thread ends, so the caller gets the built value as if it had called the builder directly. A
 * Job on the caller's stack carries the builder, the error stream and the result slot to the
 * thread. The thread either fills the slot or writes its own fatal report. The outcome tells a
 * thread that never started apart from a build that failed.
 */
#include "lib/builder_thread.hpp"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <optional>

#include "lib/threads.hpp"

namespace velmar {

namespace {

// Lives on the caller's stack. Its address stays valid for the thread because the caller joins
// before returning.
struct Job {
  const ContextBuilder* build;
  std::ostream* err;
  std::optional<CompiledContext> built;
};

// An error result and any exception both end in one report written from this thread. built stays
// empty, which the caller reads as BuilderFailed.
void build_and_report(Job& job) {
  std::string failure;
  try {
    auto result = (*job.build)();
    if (result) {
      job.built.emplace(std::move(result).value());
      return;
    }
    failure = result.error().message;
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown error";
  }
  *job.err << fatal_report(kBuilderThreadName, failure) << std::flush;
}

void* builder_main(void* arg) {
  name_current_thread(kBuilderThreadName);
  build_and_report(*static_cast<Job*>(arg));
  return nullptr;
}

std::string system_error_text(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

}  // namespace

BuilderOutcome build_on_builder_thread(const ContextBuilder& build, std::ostream& err,
                                       std::size_t stack_size) {
  Job job{&build, &err, std::nullopt};

  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0)
    return BuilderThreadNotStarted{system_error_text(rc)};
  int rc = pthread_attr_setstacksize(&attr, stack_size);
  pthread_t thread{};
  // If setting the stack size fails, the thread is not created and that error code is reported.
  // The attribute object is destroyed on either path.
  if (rc == 0) rc = pthread_create(&thread, &attr, builder_main, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) return BuilderThreadNotStarted{system_error_text(rc)};

  // The job is read only after the join, once the thread has finished writing it.
  pthread_join(thread, nullptr);
  if (!job.built) return BuilderFailed{};
  return std::move(*job.built);
}

}  // namespace velmar
