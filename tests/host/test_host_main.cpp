// The program with a test command group: the real start-up, the dashboard address from
// VELMAR_TEST_DASHBOARD, the tests' own local content set, and the group "test" granted to the
// dashboard's origin and to the local origin.
#include <stdlib.h>

#include <string>

#include "compiled_context.hpp"
#include "lib/run.hpp"
#include "platform/gtk/startup.hpp"
#include "test_group.hpp"

namespace velmar {
std::unique_ptr<ContentSet> test_host_content();
}

int main() {
  const char* address = getenv("VELMAR_TEST_DASHBOARD");
  const std::string dashboard = address ? address : "";
  auto startup = velmar::gtk::gtk_startup([&]() -> velmar::Result<velmar::CompiledContext> {
    auto context = velmar::build_compiled_context(dashboard);
    if (!context) return context;
    context->content = velmar::test_host_content();
    // The dashboard's origin, any path.
    auto url = velmar::Url::parse(dashboard);
    if (!url) return velmar::make_error("VELMAR_TEST_DASHBOARD is not a URL: " + dashboard);
    std::string pattern = url->scheme() + "://" + url->host();
    pattern += url->port() ? ":" + std::to_string(*url->port()) : std::string();
    pattern += "/*";
    context->permissions = velmar::testhost::with_test_grants(context->permissions, pattern);
    return context;
  });
  auto product_built = startup.on_built;
  startup.on_built = [product_built](velmar::Shell& shell) {
    product_built(shell);
    shell.groups().add(
        std::make_unique<velmar::testhost::TestGroup>(shell.channel_data(), shell.event_host()));
  };
  return velmar::run(startup);
}
