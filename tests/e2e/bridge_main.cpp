// The program as the bridge tests run it: the real start-up, with the dashboard address taken
// from VELMAR_TEST_DASHBOARD and a small content set of the tests' own under halvo://localhost
// (VELMAR_TEST_EMPTY_CONTENT=1: an empty one, like the product's).
#include <stdlib.h>

#include <string>

#include "compiled_context.hpp"
#include "lib/run.hpp"
#include "platform/gtk/startup.hpp"

namespace velmar {
std::unique_ptr<ContentSet> bridge_test_content();
}

int main() {
  const char* address = getenv("VELMAR_TEST_DASHBOARD");
  const char* empty = getenv("VELMAR_TEST_EMPTY_CONTENT");
  const std::string dashboard = address ? address : "";
  const bool empty_content = empty && std::string(empty) == "1";
  return velmar::run(
      velmar::gtk::gtk_startup([&]() -> velmar::Result<velmar::CompiledContext> {
        auto context = velmar::build_compiled_context(dashboard);
        if (context && !empty_content) context->content = velmar::bridge_test_content();
        return context;
      }));
}
