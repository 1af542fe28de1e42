// The program with an unusable dashboard address: the real start-up, failing in the builder
// thread.
#include "compiled_context.hpp"
#include "lib/run.hpp"
#include "platform/gtk/gtk_window_host.hpp"

int main() {
  return velmar::run({
      .build_context = [] { return velmar::build_compiled_context("not a url"); },
      .make_host = velmar::gtk::make_window_host,
  });
}
