/*
 * Checks PathGroup by sending it a command name with arguments through the shared run helper and
 * comparing the captured reply. The pure path commands use a group whose directory resolver fails
 * for every base directory, so only the working directory affects them. The ResolveDirectory
 * fixture instead builds the resolver from a DirectoryEnvironment and a temporary config folder,
 * so each case sees only the variables, home and user-dirs.dirs text it sets up. Command names the
 * group does not serve must be declined with no reply at all.
 */
#include "host/groups/path_group.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "groups_support.hpp"

namespace velmar::host::groups {
namespace {

using nlohmann::json;
using velmar::testing::run;
namespace fs = std::filesystem;

// The resolver fails every base directory with "no directories", and the bad-argument table relies
// on that exact text for directory 11.
PathGroup group_with_cwd(std::string cwd) {
  return PathGroup(
      [](BaseDirectory) -> Result<std::string> { return make_error("no directories"); },
      std::move(cwd));
}

// Normalize keeps a trailing slash ("a/../" gives "./") and drops ".." above the root ("/../x"
// gives "/x"), but keeps it on a relative path ("a/./b/../../.." gives ".."). Resolve starts from
// the working directory and drops trailing slashes, so "x", "", "y/.." gives "/work/dir/x".
// Extname ignores a leading dot (".bashrc" gives "") and a trailing slash. Basename strips ext
// only as an exact, case-sensitive suffix and never strips the whole name.
TEST(PathGroup, PathArithmetic) {
  struct Case {
    const char* cmd;
    json args;
    json expected;
  };
  const Case cases[] = {
      {"normalize", {{"path", ""}}, "."},
      {"normalize", {{"path", "./"}}, "./"},
      {"normalize", {{"path", "//"}}, "/"},
      {"normalize", {{"path", "///a//b/"}}, "/a/b/"},
      {"normalize", {{"path", "a/../"}}, "./"},
      {"normalize", {{"path", "../a/.."}}, ".."},
      {"normalize", {{"path", "/../x"}}, "/x"},
      {"normalize", {{"path", "a/./b/../../.."}}, ".."},
      {"normalize", {{"path", "a//b/./c/.."}}, "a/b"},
      {"join", {{"paths", json::array()}}, "."},
      {"join", {{"paths", {""}}}, "."},
      {"join", {{"paths", {"a", "", "/b/", "../c"}}}, "a/c"},
      {"join", {{"paths", {"/", "a"}}}, "/a"},
      {"join", {{"paths", {"a/", "..", "b/"}}}, "b/"},
      {"resolve", {{"paths", {"/a", "b", "../c/"}}}, "/a/c"},
      {"resolve", {{"paths", {"/a", "/b"}}}, "/b"},
      {"resolve", {{"paths", {"/"}}}, "/"},
      {"resolve", {{"paths", {"x", "", "y/.."}}}, "/work/dir/x"},
      {"resolve", {{"paths", json::array()}}, "/work/dir"},
      {"dirname", {{"path", ""}}, "."},
      {"dirname", {{"path", "/"}}, "/"},
      {"dirname", {{"path", "/a"}}, "/"},
      {"dirname", {{"path", "/a/b/"}}, "/a"},
      {"dirname", {{"path", "a"}}, "."},
      {"dirname", {{"path", "a//b"}}, "a"},
      {"dirname", {{"path", "//a"}}, "/"},
      {"extname", {{"path", ".bashrc"}}, ""},
      {"extname", {{"path", "a."}}, "."},
      {"extname", {{"path", "a.b.c"}}, ".c"},
      {"extname", {{"path", "a.b/"}}, ".b"},
      {"extname", {{"path", ".."}}, ""},
      {"extname", {{"path", "..."}}, "."},
      {"extname", {{"path", ".a.b"}}, ".b"},
      {"extname", {{"path", "/x.y/z"}}, ""},
      {"basename", {{"path", "/a/b.html"}}, "b.html"},
      {"basename", {{"path", "/a/b.html"}, {"ext", ".html"}}, "b"},
      {"basename", {{"path", "/a/b.html/"}, {"ext", ".html"}}, "b"},
      {"basename", {{"path", "a.txt"}, {"ext", "txt"}}, "a."},
      {"basename", {{"path", "a.txt"}, {"ext", ".TXT"}}, "a.txt"},
      {"basename", {{"path", "aaa"}, {"ext", "aaa"}}, "aaa"},  // never the whole name
      {"basename", {{"path", "a.txt"}, {"ext", nullptr}}, "a.txt"},
      {"basename", {{"path", "/"}}, ""},
      {"basename", {{"path", "//a//"}}, "a"},
      {"is_absolute", {{"path", "/x"}}, true},
      {"is_absolute", {{"path", "x/y"}}, false},
      {"is_absolute", {{"path", ""}}, false},
  };
  // The working directory has a trailing slash so the resolve rows can show that answers carry
  // none: resolve with no paths gives "/work/dir".
  PathGroup group = group_with_cwd("/work/dir/");
  for (const Case& c : cases) {
    // Many rows share a command name, so the trace names both the command and its arguments on any
    // failure in this iteration.
    SCOPED_TRACE(std::string(c.cmd) + " " + c.args.dump());
    auto out = run(group, c.cmd, c.args);
    // value() already fails the test on an error or raw reply; handled is checked separately so
    // that a declined command is reported as such.
    EXPECT_TRUE(out.handled);
    EXPECT_EQ(out.value(), c.expected);
  }
}

// Each bad input must still be handled, and it must be answered with exactly this text. A
// non-object JSON body and a raw byte body each get a message that names the command. A base
// directory may be a number or a name: 0 and 24 are rejected, an unknown name is quoted back, and
// a boolean fails the type check. 11 passes these checks, so its error is the resolver's own.
TEST(PathGroup, BadArgumentsAreAnsweredWithClearErrors) {
  struct Case {
    const char* cmd;
    RequestBody body;
    std::string error;
  };
  const Case cases[] = {
      {"normalize", json::object(), "Missing argument \"path\""},
      {"normalize", json{{"path", 3}}, "Argument \"path\" must be a string"},
      {"join", json{{"paths", "a/b"}}, "Argument \"paths\" must be an array of strings"},
      {"resolve", json{{"paths", {"a", 1}}}, "Argument \"paths\" must be an array of strings"},
      {"basename", json{{"path", "a"}, {"ext", 1}}, "Argument \"ext\" must be a string"},
      {"dirname", json::array({"a"}), "dirname expects its arguments as a JSON object"},
      {"extname", Bytes{'a'}, "extname expects JSON arguments, not raw bytes"},
      {"resolve_directory", json::object(), "Missing argument \"directory\""},
      {"resolve_directory", json{{"directory", 0}}, "Unknown base directory 0"},
      {"resolve_directory", json{{"directory", 24}}, "Unknown base directory 24"},
      {"resolve_directory", json{{"directory", "downloads"}},
       "Unknown base directory \"downloads\""},
      {"resolve_directory", json{{"directory", true}},
       "The base directory must be a number or a name"},
      {"resolve_directory", json{{"directory", 11}}, "no directories"},
  };
  PathGroup group = group_with_cwd("/");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd);
    auto out = run(group, c.cmd, c.body);
    EXPECT_TRUE(out.handled);
    EXPECT_EQ(out.error(), c.error);
  }
}

// Names match exactly, so case changes, a trailing space, the empty name and unserved names all
// leave handled false and never call the replier.
TEST(PathGroup, DeclinesCommandsItDoesNotServe) {
  PathGroup group = group_with_cwd("/");
  for (const char* cmd : {"", "Normalize", "normalize ", "relative", "sep"}) {
    auto out = run(group, cmd, json{{"path", "a"}});
    EXPECT_FALSE(out.handled) << cmd;
    EXPECT_FALSE(out.reply.has_value()) << cmd;
  }
}

// A home folder with a config folder holding user-dirs.dirs, created for each test.
class ResolveDirectory : public ::testing::Test {
 protected:
  // The folder name joins the run's random seed and the test's name, so each test gets its own
  // folder. Removing it first clears anything left from an earlier run. Only cfg is created: home
  // never exists on disk, and the answers are compared as strings only.
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("velmar-dirs-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "cfg");
    env_.home = (root_ / "home").string();
    // The resolver reads user-dirs.dirs from this folder, and Config resolves to it.
    env_.vars["XDG_CONFIG_HOME"] = (root_ / "cfg").string();
    // Given with a trailing slash; the expected "/opt/velmar" shows that the slash is removed.
    env_.resource_dir = "/opt/velmar/";
  }
  void TearDown() override { fs::remove_all(root_); }

  // Binary mode writes the "\r\n" in a test's text unchanged, so the parser really sees the
  // carriage return.
  void write_user_dirs(const std::string& text) {
    std::ofstream(root_ / "cfg" / "user-dirs.dirs", std::ios::binary) << text;
  }
  // A new group is built from env_ on every call, so a test can change env_ between calls. "path"
  // is sent only when a value is given. A JSON success is parsed back into a string, and any other
  // outcome becomes an error carrying out.error()'s text.
  Result<std::string> resolve(json directory, std::optional<std::string> path = {}) {
    PathGroup group(xdg_directory_resolver(env_, "com.velmar.app"), "/");
    json args{{"directory", directory}};
    if (path) args["path"] = *path;
    auto out = run(group, "resolve_directory", args);
    if (auto* ok = std::get_if<JsonReply>(&*out.reply))
      return json::parse(ok->json).get<std::string>();
    return make_error(out.error());
  }

  fs::path root_;
  DirectoryEnvironment env_;
};

// Base directories are chosen by number or by name, with any capitalization ("data",
// "appLocalData"). An absolute variable is used without its trailing slash; a relative or empty
// one falls back to the default under home. App directories append the identifier, and AppLog adds
// "logs" under the state home. Temp takes TMPDIR, or "/tmp" when it is unset.
TEST_F(ResolveDirectory, XdgBaseDirectoriesAndTheirDefaults) {
  const std::string home = env_.home;
  const std::string cfg = (root_ / "cfg").string();
  env_.vars["XDG_CACHE_HOME"] = "/var/cache/me/";
  env_.vars["XDG_DATA_HOME"] = "relative/data";  // not absolute: ignored
  env_.vars["XDG_STATE_HOME"] = "";              // empty: ignored
  env_.vars["XDG_RUNTIME_DIR"] = "/run/user/1000";
  env_.vars["TMPDIR"] = "/scratch";
  struct Case {
    json directory;
    std::string expected;
  };
  const Case cases[] = {
      {2, "/var/cache/me"},
      {"Config", cfg},
      {"data", home + "/.local/share"},
      {"LocalData", home + "/.local/share"},
      {9, home + "/.local/bin"},
      {"font", home + "/.local/share/fonts"},
      {"Home", home},
      {"runtime", "/run/user/1000"},
      {"Resource", "/opt/velmar"},
      {"AppConfig", cfg + "/com.velmar.app"},
      {19, home + "/.local/share/com.velmar.app"},
      {"appLocalData", home + "/.local/share/com.velmar.app"},
      {"AppCache", "/var/cache/me/com.velmar.app"},
      {"AppLog", home + "/.local/state/com.velmar.app/logs"},
      {23, "/scratch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory.dump());
    auto got = resolve(c.directory);
    // ASSERT ends the loop at the first failure, so *got is never read from an error.
    ASSERT_TRUE(got.ok()) << got.error().message;
    EXPECT_EQ(*got, c.expected);
  }

  // These later changes take effect because resolve builds a new group from env_ each time.
  env_.vars.erase("TMPDIR");
  EXPECT_EQ(resolve("Temp").value(), "/tmp");
  env_.vars.erase("XDG_CONFIG_HOME");
  EXPECT_EQ(resolve("AppConfig").value(), home + "/.config/com.velmar.app");
}

// Lines may be indented, and comment lines are skipped. A value must be double-quoted and either
// start with "$HOME" or be absolute, and escaped quotes are unescaped. The later line for a key
// wins, and a trailing CR is tolerated. Command names are singular ("Document", "Audio",
// "Template") and map to the plural keys. A rejected line counts as unset, and the error names the
// file.
TEST_F(ResolveDirectory, UserDirectoriesComeFromUserDirsFile) {
  write_user_dirs(
      "# written by the desktop\n"
      "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
      "  XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
      "XDG_DOCUMENTS_DIR=\"/data/My \\\"Docs\\\"\"\n"
      "XDG_MUSIC_DIR=\"$HOME/\"\n"
      "XDG_PICTURES_DIR=\"Pictures\"\n"         // relative: skipped
      "XDG_VIDEOS_DIR=\"$HOME/Videos\" junk\n"  // trailing text: skipped
      "XDG_TEMPLATES_DIR=\"$HOME/Old\"\n"
      "XDG_TEMPLATES_DIR=\"$HOME/Templates\"\r\n"
      "XDG_PUBLICSHARE_DIR=$HOME/Public\n");  // unquoted: skipped
  const std::string home = env_.home;
  EXPECT_EQ(resolve("Desktop").value(), home + "/Schreibtisch");
  EXPECT_EQ(resolve(8).value(), home + "/Downloads");
  EXPECT_EQ(resolve("Document").value(), "/data/My \"Docs\"");
  EXPECT_EQ(resolve("Audio").value(), home);
  EXPECT_EQ(resolve("Template").value(), home + "/Templates");
  // The extra path is normalized under the resolved directory, so "sub/../file.txt" ends as
  // Downloads/file.txt.
  EXPECT_EQ(resolve("Download", "sub/../file.txt").value(), home + "/Downloads/file.txt");

  const std::string file = (root_ / "cfg" / "user-dirs.dirs").string();
  EXPECT_EQ(resolve("Picture").error().message,
            "The picture directory is not configured: XDG_PICTURES_DIR is not set in " + file);
  EXPECT_EQ(resolve("Video").error().message,
            "The video directory is not configured: XDG_VIDEOS_DIR is not set in " + file);
  EXPECT_EQ(resolve("Public").error().message,
            "The public directory is not configured: XDG_PUBLICSHARE_DIR is not set in " + file);
}

TEST_F(ResolveDirectory, MissingPiecesAreErrors) {
  // No user-dirs.dirs at all: the desktop falls back to ~/Desktop, the others have no place.
  EXPECT_EQ(resolve("Desktop").value(), env_.home + "/Desktop");
  EXPECT_FALSE(resolve("Download").ok());
  EXPECT_EQ(resolve("Runtime").error().message,
            "The runtime directory is not available: XDG_RUNTIME_DIR is not set");
  // Without a resource directory, or without a home, the directories that need them fail with
  // their own message.
  env_.resource_dir.reset();
  EXPECT_EQ(resolve("Resource").error().message, "The resource directory is not known");
  env_.home.clear();
  EXPECT_EQ(resolve("AppData").error().message, "The home directory is not known");
  // Config still comes from XDG_CONFIG_HOME, which the fixture sets.
  EXPECT_EQ(resolve("Config").value(), (root_ / "cfg").string());  // needs no home
}

}  // namespace
}  // namespace velmar::host::groups
