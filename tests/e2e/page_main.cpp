// The program with the dashboard address taken from VELMAR_E2E_DASHBOARD (pages served by the
// test), and the engine's helper folder from VELMAR_E2E_ENGINE_DIR when set (to play a machine
// without the engine). The product itself reads neither.
#include <cstdlib>
#include <string>

#include "compiled_context.hpp"
#include "lib/run.hpp"
#include "platform/gtk/startup.hpp"

int main() {
  const char* dashboard = std::getenv("VELMAR_E2E_DASHBOARD");
  std::string address = dashboard ? dashboard : "";
  velmar::gtk::WebEngineOptions options;
  if (const char* dir = std::getenv("VELMAR_E2E_ENGINE_DIR")) options.helper_dir = dir;
  return velmar::run(velmar::gtk::gtk_startup(
      [address] { return velmar::build_compiled_context(address); }, options));
}
