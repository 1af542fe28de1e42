// The build-time resolver behind the compiled-in permission table (tools/permission_gen).
#include "permission_catalogue.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace velmar::permgen {
namespace {

// In this small catalogue, '#' lines are comments and the indented "v" continues the command list
// of core:a. "default" lists a group's default set, and each "grant" attaches a set to a local or
// remote context with window or web view patterns.
constexpr const char* kSmall = R"(# a comment
group core
default core core:a:default b:allow-z

group core:a x_y w
  v
default core:a allow-x-y deny-w
group b z
default b allow-z
grant core:default local windows=main,aux-*
grant b:allow-z remote=https://*.example.com/* webviews=panel
)";

// Parses, then resolves, and passes a parse error through unchanged, so the failure cases can
// match messages from either stage.
Result<Resolved> resolve_text(const std::string& text) {
  auto catalogue = parse_catalogue(text);
  if (!catalogue) return catalogue.error();
  return resolve(std::move(catalogue).value());
}

TEST(PermissionCatalogue, ResolvesSetsIntoAllowedAndDeniedTables) {
  auto resolved = resolve_text(kSmall);
  ASSERT_TRUE(resolved.ok()) << resolved.error().message;
  const Group& a = resolved->catalogue.groups.at("core:a");
  EXPECT_EQ(a.commands, (std::vector<std::string>{"x_y", "w", "v"}));  // continuation line
  // Three commands give six permissions, one allow and one deny each. A command's underscores
  // become dashes in the identifier, so x_y becomes allow-x-y.
  ASSERT_EQ(a.permissions.size(), 6u);
  EXPECT_EQ(a.permissions.at("allow-x-y").allowed, std::vector<std::string>{"x_y"});
  EXPECT_EQ(a.permissions.at("deny-w").denied, std::vector<std::string>{"w"});

  // The local row carries the window patterns from the core:default grant. The remote row carries
  // the URL pattern and web view list from the b:allow-z grant.
  const GrantRow local{true, "", {"main", "aux-*"}, {}};
  const GrantRow remote{false, "https://*.example.com/*", {}, {"panel"}};
  // plugin:b|z gets both rows because core's default reaches b:allow-z and b:allow-z is also
  // granted directly. Keys drop the "core:" prefix, so group core:a yields plugin:a. v is absent
  // because it is not in core:a's default set.
  EXPECT_EQ(resolved->allowed,
            (GrantRows{{"plugin:a|x_y", {local}}, {"plugin:b|z", {local, remote}}}));
  EXPECT_EQ(resolved->denied, (GrantRows{{"plugin:a|w", {local}}}));

  const std::string source = emit_cpp(resolved.value());
  // The emitted source must contain the remote row as its key, then false for the local flag, then
  // the URL pattern.
  EXPECT_NE(source.find("{\"plugin:b|z\", false, \"https://*.example.com/*\""), std::string::npos);
}

TEST(PermissionCatalogue, RefusesBrokenDescriptions) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"group a x\ndefault a allow-y\ngrant a:default local windows=main",
       "unknown permission \"allow-y\" in set \"a:default\""},
      {"group a x\ndefault a allow-x\ngrant a:deny-q local windows=main",
       "unknown permission \"a:deny-q\""},
      {"group a x\ndefault a a:extra\ngrant a:default local windows=main",
       "unknown set \"a:extra\""},
      {"group a x\ndefault a allow-x\ngrant b:default local windows=main", "unknown group \"b\""},
      {"group a x\ndefault a a:default\ngrant a:default local windows=main", "includes itself"},
      {"group core:a x\ndefault core:a allow-x\ngroup a x\ndefault a allow-x\n"
       "group core\ndefault core core:a:default a:default\ngrant core:default local windows=main",
       "\"plugin:a|x\" comes from both \"core:a:allow-x\" and \"a:allow-x\""},
      {"group a x\ndefault a allow-x allow-x\ngrant a:default local windows=main",
       "comes from both"},
      {"group a x\n", "line 1: group \"a\" has no default set"},
      {"group a x x\ndefault a", "listed twice"},
      {"group a x\ngroup a y\ndefault a", "declared twice"},
      {"group a Set_Title\ndefault a", "bad command name"},
      {"default a\n", "unknown group \"a\""},
      {"group a x\ndefault a\ndefault a allow-x", "second default set"},
      {"  group a x", "continuation line"},
      {"permit a:default", "unknown directive"},
      {"group a x\ndefault a allow-x\ngrant a:default somewhere windows=main", "context must be"},
      {"group a x\ndefault a allow-x\ngrant a:default local", "no window and no web view"},
      {"group a x\ndefault a allow-x\ngrant a:default remote=example.com windows=main",
       "does not begin with a protocol"},
      {"group a x\ndefault a allow-x\ngrant default local windows=main", "<group key>:<set"},
  };
  // Every case must fail with a message containing the given fragment. One case makes core:a and a
  // both produce plugin:a|x, so the same command key is reached through two sets and is refused.
  for (const auto& c : cases) {
    auto resolved = resolve_text(c.text);
    ASSERT_FALSE(resolved.ok()) << c.text;
    EXPECT_NE(resolved.error().message.find(c.error), std::string::npos)
        << c.text << "\n  gave: " << resolved.error().message;
  }
}

// Runs the built generator binary, whose path the build supplies as a macro, on a broken
// catalogue. A random suffix on the temporary folder keeps concurrent runs apart.
TEST(PermissionCatalogue, GeneratorFailsTheBuildOnABrokenCatalogue) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("permgen_test_" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(dir);
  {
    std::ofstream(dir / "bad.catalogue") << "group a x\ndefault a allow-nothing\n"
                                         << "grant a:default local windows=main\n";
  }
  const std::string tool = VELMAR_PERMISSION_GEN;
  const std::string command = tool + " " + (dir / "bad.catalogue").string() + " " +
                              (dir / "out.cpp").string() + " 2>" + (dir / "err.txt").string();
  const int status = std::system(command.c_str());
  EXPECT_NE(status, 0);
  // A failed resolve must leave no output file, so no partial generated source is left behind for
  // the build.
  EXPECT_FALSE(std::filesystem::exists(dir / "out.cpp"));
  std::ifstream err(dir / "err.txt");
  const std::string message((std::istreambuf_iterator<char>(err)), {});
  EXPECT_NE(message.find("unknown permission \"allow-nothing\""), std::string::npos) << message;
  // Only EXPECT checks come before this line, so a failed check still reaches the cleanup.
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velmar::permgen
