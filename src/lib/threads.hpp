// Thread naming, the main-thread check and the text of a fatal error report.
#pragma once

#include <string>
#include <string_view>

namespace velmar {

// The name the main thread stands for in fatal reports and debuggers.
inline constexpr std::string_view kMainThreadName = "main";

// Names the process's main thread. Windows: the thread description becomes "main". Linux: the
// main thread's name is the process name (what ps, top and desktop tools show), which must stay
// "velmar"; it is left as it is.
void name_main_thread();

// Sets the calling thread's name. Linux keeps at most 15 bytes: the name is cut to those.
void name_current_thread(std::string_view name);

// True on the process's main thread.
bool on_main_thread();

// "thread '<name>' failed: <message>\n": what a fatal error writes to standard error.
std::string fatal_report(std::string_view thread_name, std::string_view message);

}  // namespace velmar
