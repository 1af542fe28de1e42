// The program as the leak test runs it: the real start-up with the object account switched on,
// the dashboard address from VELMAR_TEST_DASHBOARD and a small content set of the test's own.
// It reads commands, one a line, on standard input:
//   open <label> <address>   opens a window of that label whose web view loads the address
//   destroy <label>          destroys that window (and its web view)
//   ledger <tag>             prints "ledger <tag>: " and the account on standard output
// Once the loop has ended and pending work has run, it prints "ledger final: " and the account.
// VELMAR_TEST_LEAK_KIND=<kind>: the first object of that kind is leaked on purpose.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "compiled_context.hpp"
#include "lib/run.hpp"
#include "platform/gtk/gtk_window_host.hpp"
#include "platform/gtk/object_ledger.hpp"
#include "platform/gtk/startup.hpp"

namespace velmar {
std::unique_ptr<ContentSet> leak_test_content();
}

namespace {

namespace gtk = velmar::gtk;
namespace ledger = velmar::gtk::ledger;

struct Control {
  gtk::GtkWindowHost* host = nullptr;
  velmar::Shell* shell = nullptr;
  std::string pending;  // a command line not yet complete
  guint watch = 0;
};

void print_ledger(const std::string& tag) {
  std::printf("ledger %s: %s\n", tag.c_str(), ledger::describe(ledger::snapshot()).c_str());
  std::fflush(stdout);
}

void run_command(Control& control, const std::string& line) {
  std::istringstream in(line);
  std::string verb, label, address;
  in >> verb >> label >> address;
  if (verb == "ledger") {
    print_ledger(label);
  } else if (verb == "open" && control.shell) {
    auto parsed = velmar::Url::parse(address);
    if (!parsed) return;
    velmar::config::WindowSettings settings = control.shell->context().settings.windows.front();
    settings.label = label;
    settings.url = velmar::config::ExternalUrl{*parsed};
    if (auto r =
            control.host->create_window(settings, control.shell->context().default_window_icon);
        !r)
      std::fprintf(stderr, "open %s failed: %s\n", label.c_str(), r.error().message.c_str());
  } else if (verb == "destroy") {
    control.host->destroy_window(label);
  }
}

gboolean on_input(gint fd, GIOCondition, gpointer data) {
  auto& control = *static_cast<Control*>(data);
  char buffer[4096];
  ssize_t n = read(fd, buffer, sizeof buffer);
  if (n <= 0) {  // end of the input: no more commands
    control.watch = 0;
    return G_SOURCE_REMOVE;
  }
  control.pending.append(buffer, static_cast<size_t>(n));
  for (size_t end; (end = control.pending.find('\n')) != std::string::npos;) {
    std::string line = control.pending.substr(0, end);
    control.pending.erase(0, end + 1);
    run_command(control, line);
  }
  return G_SOURCE_CONTINUE;
}

// Lets the work that the end of the loop left queued run (the engine drops some references
// from the loop), until nothing is in the account or a few seconds have gone by.
void drain() {
  const gint64 end = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (ledger::snapshot().total_live() > 0 && g_get_monotonic_time() < end) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(10000);
  }
}

}  // namespace

int main() {
  ledger::enable();
  if (const char* kind = getenv("VELMAR_TEST_LEAK_KIND"); kind && *kind)
    ledger::leak_next_for_test(kind);
  const char* address = getenv("VELMAR_TEST_DASHBOARD");
  const std::string dashboard = address ? address : "";

  auto control = std::make_shared<Control>();
  velmar::Startup startup = gtk::gtk_startup([&]() -> velmar::Result<velmar::CompiledContext> {
    auto context = velmar::build_compiled_context(dashboard);
    if (context) context->content = velmar::leak_test_content();
    return context;
  });
  auto make_host = startup.make_host;
  startup.make_host = [make_host, control] {
    auto host = make_host();
    control->host = static_cast<gtk::GtkWindowHost*>(host.get());
    return host;
  };
  auto on_built = startup.on_built;
  startup.on_built = [on_built, control](velmar::Shell& shell) {
    on_built(shell);
    control->shell = &shell;
    control->watch =
        g_unix_fd_add(0, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_input, control.get());
  };

  const int code = velmar::run(startup);
  if (control->watch) g_source_remove(control->watch);
  control->shell = nullptr;
  control->host = nullptr;
  drain();
  print_ledger("final");
  return code;
}
