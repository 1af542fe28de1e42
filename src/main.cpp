// Velmar desktop: the program's entry.
#include "compiled_context.hpp"
#include "lib/run.hpp"
#include "platform/gtk/startup.hpp"

int main() {
  return velmar::run(velmar::gtk::gtk_startup([] { return velmar::build_compiled_context(); }));
}
