/*
 * Checks the pure helpers the host uses around its web view: the texts shown when the engine
 * runtime is missing on Windows and Linux, the first address a window loads for each kind of start
 * page, a download path that never overwrites a file, and the wording of permission prompts. Each
 * helper is called directly with fixed inputs, so no web view or disk is touched.
 */
#include "host/web_view_rules.hpp"

#include <gtest/gtest.h>

#include <set>

namespace velmar::host {
namespace {

namespace fs = std::filesystem;

TEST(RuntimeMissing, WindowsTextWithItsHyperlink) {
  EXPECT_EQ(windows_runtime_missing_text("https://example.org/rt/"),
            "Could not find the WebView2 Runtime.\n"
            "\n"
            "Make sure it is installed or download it from "
            "<A href=\"https://example.org/rt/\">https://example.org/rt/</A>\n"
            "\n"
            "You may have it installed on another user account, but it is not available for "
            "this one.\n");
}

TEST(RuntimeMissing, LinuxTextNamesTheEngineAndThePackage) {
  std::string text = linux_runtime_missing_text();
  EXPECT_NE(text.find("WebKitGTK"), std::string::npos);
  EXPECT_NE(text.find("libwebkit2gtk-4.1-0"), std::string::npos);
  EXPECT_EQ(kRuntimeMissingError, "Could not find the webview runtime, make sure it is installed");
}

TEST(FirstNavigation, AddressPerKindAndBlank) {
  using config::AppPath, config::CustomProtocolUrl, config::ExternalUrl;
  EXPECT_EQ(first_navigation(ExternalUrl{Url::parse("https://dash.example/").value()}),
            "https://dash.example/");
  EXPECT_EQ(first_navigation(AppPath{"index.html"}), "halvo://localhost/index.html");
  EXPECT_EQ(first_navigation(AppPath{"/docs/a.html"}), "halvo://localhost/docs/a.html");
  // A custom-protocol address of exactly about:blank means no first navigation, but the same
  // address with a fragment is loaded as given.
  EXPECT_EQ(first_navigation(CustomProtocolUrl{Url::parse("about:blank").value()}), std::nullopt);
  EXPECT_EQ(first_navigation(CustomProtocolUrl{Url::parse("about:blank#x").value()}),
            "about:blank#x");
}

TEST(DownloadPath, NeverOverAnExistingFile) {
  const fs::path dir = "/home/u/Downloads";
  struct Case {
    std::string suggested;
    std::set<std::string> existing;
    std::string expected;
  };
  // The number goes before the last extension only ("a.tar (1).gz"). A dotfile counts as having no
  // extension. Folder parts and ".." are dropped from the name, and an empty result falls back to
  // "download".
  const Case cases[] = {
      {"report.pdf", {}, "report.pdf"},
      {"report.pdf", {"report.pdf"}, "report (1).pdf"},
      {"report.pdf", {"report.pdf", "report (1).pdf", "report (2).pdf"}, "report (3).pdf"},
      {"README", {"README"}, "README (1)"},
      {".profile", {".profile"}, ".profile (1)"},
      {"a.tar.gz", {"a.tar.gz"}, "a.tar (1).gz"},
      {"../../etc/passwd", {}, "passwd"},
      {"dir\\evil.exe", {}, "evil.exe"},
      {"", {}, "download"},
      {"..", {"download"}, "download (1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suggested);
    // The lambda answers whether a candidate exists instead of asking the file system, and checks
    // that every candidate lies directly in dir.
    auto taken = [&](const fs::path& p) {
      EXPECT_EQ(p.parent_path(), dir);
      return c.existing.contains(p.filename().string());
    };
    EXPECT_EQ(free_download_path(dir, c.suggested, taken), dir / c.expected);
  }
}

TEST(PermissionQuestion, NamesTheSiteAndWhatItAsks) {
  EXPECT_EQ(permission_question("https://maps.example", PermissionKind::Geolocation),
            "https://maps.example wants to know your location.");
  EXPECT_EQ(permission_question("http://127.0.0.1:8080", PermissionKind::CameraAndMicrophone),
            "http://127.0.0.1:8080 wants to use your camera and microphone.");
  // With an empty origin the prompt says "This page" instead of naming a site.
  EXPECT_EQ(permission_question("", PermissionKind::Notifications),
            "This page wants to show notifications.");
}

}  // namespace
}  // namespace velmar::host
