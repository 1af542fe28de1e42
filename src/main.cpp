// Velmar desktop: the program's entry.
#include "compiled_context.hpp"
#include "lib/run.hpp"
#include "platform/gtk/gtk_window_host.hpp"

int main() {
  return velmar::run({
      .build_context = [] { return velmar::build_compiled_context(); },
      .make_host = velmar::gtk::make_window_host,
  });
}
