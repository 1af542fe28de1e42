// The program with the dashboard address taken from VELMAR_E2E_DASHBOARD (pages served by the
// test), the engine's helper folder from VELMAR_E2E_ENGINE_DIR when set (to play a machine
// without the engine), and the compositing choice from VELMAR_E2E_ACCELERATION ("on-demand",
// "always" or "never") when set. The product itself reads none of them.
#include <cstdio>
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
  if (const char* policy = std::getenv("VELMAR_E2E_ACCELERATION")) {
    const std::string name = policy;
    if (name == "on-demand") {
      options.compositing = velmar::host::Compositing::OnDemand;
    } else if (name == "always") {
      options.compositing = velmar::host::Compositing::Always;
    } else if (name == "never") {
      options.compositing = velmar::host::Compositing::Never;
    } else {
      std::fprintf(stderr, "VELMAR_E2E_ACCELERATION: unknown policy %s\n", policy);
      return 2;
    }
  }
  return velmar::run(velmar::gtk::gtk_startup(
      [address] { return velmar::build_compiled_context(address); }, options));
}
