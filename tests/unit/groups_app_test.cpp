/*
 * These tests cover the "app" command group from make_portable_groups. Identity queries are
 * answered from the product package and ShellFacts, and unknown commands are declined.
 * register_listener and remove_listener keep records that are read back through app_listeners and
 * dropped by webview_closed. The run helper sends one command from a web view and exposes handled,
 * reply, value and error.
 */
#include "host/groups/app_group.hpp"

#include <gtest/gtest.h>

#include "config/product.hpp"
#include "groups_support.hpp"
#include "host/groups/portable_groups.hpp"

namespace velmar::host::groups {
namespace {

using nlohmann::json;
using velmar::testing::run;

// Builds the groups from the product's package and settings, with a folder resolver that returns
// "/x" for every base directory, plus the given shell facts.
PortableGroups product_groups(ShellFacts facts) {
  auto product = config::build_product_config();
  EXPECT_TRUE(product.ok());
  PlatformFolders folders{[](BaseDirectory) -> Result<std::string> { return std::string("/x"); },
                          "/"};
  return make_portable_groups(product->package, product->settings, std::move(folders),
                              std::move(facts));
}

TEST(AppGroup, ReportsTheProgramsIdentity) {
  // The first ShellFacts field is answered as halvo_version and the second as bundle_type.
  auto groups = product_groups(ShellFacts{"7.1.2", std::nullopt});
  ASSERT_EQ(groups.app->name(), "app");
  EXPECT_EQ(run(*groups.app, "version").value(), "1.0.0");
  EXPECT_EQ(run(*groups.app, "name").value(), "Velmar");
  EXPECT_EQ(run(*groups.app, "identifier").value(), "com.velmar.app");
  EXPECT_EQ(run(*groups.app, "halvo_version").value(), "7.1.2");
  // With no bundle type in the facts, bundle_type replies JSON null rather than an error.
  EXPECT_EQ(run(*groups.app, "bundle_type").value(), nullptr);

  auto deb = product_groups(ShellFacts{"7.1.2", "deb"});
  EXPECT_EQ(run(*deb.app, "bundle_type").value(), "deb");

  // This build's own facts: the project version, and no packaging in a development build.
  const ShellFacts built = ShellFacts::of_this_build();
  // of_this_build reports the project version and, in this build, no bundle type.
  EXPECT_EQ(built.shell_version, "1.0.0");
  EXPECT_FALSE(built.bundle_type.has_value());
}

// Names the group does not serve, including the wrong-case "Version" and the empty name, come back
// unhandled and with no reply.
TEST(AppGroup, DeclinesCommandsThatAreNotServed) {
  auto groups = product_groups(ShellFacts::of_this_build());
  for (const char* cmd : {"app_show", "app_hide", "default_window_icon", "set_app_theme",
                          "remove_data_store", "Version", ""}) {
    auto out = run(*groups.app, cmd);
    EXPECT_FALSE(out.handled) << cmd;
    EXPECT_FALSE(out.reply.has_value()) << cmd;
  }
}

TEST(AppGroup, ListenerLifecycle) {
  auto groups = product_groups(ShellFacts::of_this_build());
  CommandGroup& app = *groups.app;
  const auto first =
      run(app, "register_listener", json{{"event", "exit-requested"}, {"handler", 41}}).value();
  const auto second =
      run(app, "register_listener", json{{"event", "exit-requested"}, {"handler", 42}}, "other")
          .value();
  const auto third =
      run(app, "register_listener", json{{"event", "theme"}, {"handler", 43}}).value();
  ASSERT_TRUE(first.is_number_unsigned() && second.is_number_unsigned() &&
              third.is_number_unsigned());
  EXPECT_NE(first, second);
  EXPECT_NE(second, third);

  // listeners_of gives records in registration order: id, event, handler and the web view that
  // registered it.
  auto listening = groups.app_listeners->listeners_of("exit-requested");
  ASSERT_EQ(listening.size(), 2u);
  EXPECT_EQ(listening[0], (AppListener{first.get<uint32_t>(), "exit-requested", 41, "main"}));
  EXPECT_EQ(listening[1], (AppListener{second.get<uint32_t>(), "exit-requested", 42, "other"}));

  // Removing with the wrong event fails and names both the id and the event. With the right event
  // it succeeds, after which the id alone is unknown.
  EXPECT_EQ(run(app, "remove_listener", json{{"id", first}, {"event", "theme"}}).error(),
            "Listener " + first.dump() + " is not registered for event \"theme\"");
  EXPECT_EQ(run(app, "remove_listener", json{{"id", first}, {"event", "exit-requested"}}).value(),
            nullptr);
  EXPECT_EQ(run(app, "remove_listener", json{{"id", first}}).error(),
            "Unknown listener id " + first.dump());
  EXPECT_EQ(groups.app_listeners->listeners_of("exit-requested").size(), 1u);

  // A web view that goes takes its listeners with it.
  groups.webview_closed("other");
  // Closing "other" removes its exit-requested listener; the "theme" listener, registered from
  // "main", stays.
  EXPECT_TRUE(groups.app_listeners->listeners_of("exit-requested").empty());
  EXPECT_EQ(groups.app_listeners->listeners_of("theme").size(), 1u);
}

// Every malformed call is handled and answered with an error rather than declined. The handler
// must be a whole number that fits in 32 bits, so -1, 4294967296 and 1.5 are refused, and a raw
// byte body is refused outright.
TEST(AppGroup, ListenerArgumentErrors) {
  auto groups = product_groups(ShellFacts::of_this_build());
  struct Case {
    const char* cmd;
    RequestBody body;
    std::string error;
  };
  const Case cases[] = {
      {"register_listener", json{{"handler", 1}}, "Missing argument \"event\""},
      {"register_listener", json{{"event", ""}, {"handler", 1}},
       "Argument \"event\" must not be empty"},
      {"register_listener", json{{"event", "e"}}, "Missing argument \"handler\""},
      {"register_listener", json{{"event", "e"}, {"handler", -1}},
       "Argument \"handler\" must be an integer from 0 to 4294967295"},
      {"register_listener", json{{"event", "e"}, {"handler", 4294967296}},
       "Argument \"handler\" must be an integer from 0 to 4294967295"},
      {"register_listener", json{{"event", "e"}, {"handler", 1.5}},
       "Argument \"handler\" must be an integer from 0 to 4294967295"},
      {"register_listener", Bytes{1, 2}, "register_listener expects JSON arguments, not raw bytes"},
      {"remove_listener", json::object(), "Missing argument \"id\""},
      {"remove_listener", json{{"id", 999}}, "Unknown listener id 999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    auto out = run(*groups.app, c.cmd, c.body);
    EXPECT_TRUE(out.handled);
    EXPECT_EQ(out.error(), c.error);
  }
  // None of the failed registrations left a listener behind.
  EXPECT_TRUE(groups.app_listeners->listeners_of("e").empty());
}

}  // namespace
}  // namespace velmar::host::groups
