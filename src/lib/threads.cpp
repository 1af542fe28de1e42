#include "lib/threads.hpp"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace velmar {

void name_main_thread() {
  // The Linux main thread carries the process name; renaming it to "main" would rename the
  // process as ps and the desktop see it. Nothing to do here.
}

void name_current_thread(std::string_view name) {
  constexpr size_t kLinuxThreadNameMax = 15;
  std::string cut(name.substr(0, kLinuxThreadNameMax));
  pthread_setname_np(pthread_self(), cut.c_str());
}

bool on_main_thread() {
  return static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
}

std::string fatal_report(std::string_view thread_name, std::string_view message) {
  std::string out = "thread '";
  out += thread_name;
  out += "' failed: ";
  out += message;
  out += '\n';
  return out;
}

}  // namespace velmar
