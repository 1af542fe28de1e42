/*
 * Tests the functions that turn WindowSettings into web-engine options: the command-line switch
 * string, the environment, controller and engine settings, the compositing choice and the user
 * data folder. It also tests WebContextStore, which groups web view labels by data folder.
 * engine_switches starts from fixed defaults and appends a proxy switch for http and socks5
 * proxies; when additionalBrowserArgs is set, that text is used instead. The last test attaches to
 * the store from several threads at once.
 */
#include "host/engine_options.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "config/product.hpp"

namespace velmar::host {
namespace {

using config::WindowSettings;
namespace fs = std::filesystem;

// The default switches, joined by a single space; the size checks below pin the length of each
// part.
constexpr std::string_view kDefaultSwitches =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
    "--autoplay-policy=no-user-gesture-required";

TEST(EngineSwitches, ProductDefaults) {
  auto product = config::build_product_config();
  ASSERT_TRUE(product.ok());
  EXPECT_EQ(engine_switches(product->settings.windows.at(0)), kDefaultSwitches);
  EXPECT_EQ(kDisabledFeaturesSwitch.size(), 62u);
  EXPECT_EQ(kAutoplaySwitch.size(), 43u);
}

TEST(EngineSwitches, ProxyAndReplacement) {
  struct Case {
    const char* proxy;
    std::string expected_suffix;
  };
  const Case cases[] = {
      {"http://proxy.lan:3128", " --proxy-server=http://proxy.lan:3128"},
      {"http://proxy.lan", " --proxy-server=http://proxy.lan:80"},
      {"HTTP://Proxy.LAN:8080/ignored/path", " --proxy-server=http://proxy.lan:8080"},
      {"socks5://127.0.0.1:9050", " --proxy-server=socks5://127.0.0.1:9050"},
      {"socks5://[::1]", " --proxy-server=socks5://[::1]:1080"},
      {"ftp://proxy.lan:21", ""},  // not a proxy kind the engine takes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.proxy);
    WindowSettings settings;
    settings.proxy_url = Url::parse(c.proxy).value();
    EXPECT_EQ(engine_switches(settings), std::string(kDefaultSwitches) + c.expected_suffix);
  }

  // additionalBrowserArgs replaces everything, the proxy switch included; even when empty.
  WindowSettings settings;
  settings.proxy_url = Url::parse("http://proxy.lan:3128").value();
  settings.additional_browser_args = "--lang=de";
  EXPECT_EQ(engine_switches(settings), "--lang=de");
  settings.additional_browser_args = "";
  EXPECT_EQ(engine_switches(settings), "");
}

TEST(EngineOptions, EnvironmentControllerAndSettings) {
  WindowSettings settings;
  // With default settings, the environment gets the default switch string, the language passed in,
  // a fixed text, extensions off and the default scroll bar style.
  EXPECT_EQ(environment_options(settings, "en-GB"),
            (EnvironmentOptions{std::string(kDefaultSwitches), "en-GB", "143.0.3650.58", false,
                                config::ScrollBarStyle::Default}));
  EXPECT_EQ(controller_options(settings), ControllerOptions{});
  EXPECT_EQ(engine_settings(settings), (EngineSettings{.status_bar = false,
                                                       .default_context_menus = true,
                                                       .zoom_control = false,
                                                       .dev_tools = false,
                                                       .script = true,
                                                       .general_autofill = true,
                                                       .pinch_zoom = false,
                                                       .swipe_navigation = false,
                                                       .non_client_region_support = true}));

  // Each setting flipped below shows up in one checked option. Together, incognito and transparent
  // give ControllerOptions{true, all-zero color}.
  settings.browser_extensions_enabled = true;
  settings.scroll_bar_style = config::ScrollBarStyle::FluentOverlay;
  settings.incognito = true;
  settings.transparent = true;
  settings.zoom_hotkeys_enabled = true;
  settings.javascript_disabled = true;
  settings.devtools = true;  // not consulted: developer tools stay off
  const EnvironmentOptions env = environment_options(settings, "de");
  EXPECT_TRUE(env.are_browser_extensions_enabled);
  EXPECT_EQ(env.scroll_bar_style, config::ScrollBarStyle::FluentOverlay);
  EXPECT_EQ(controller_options(settings), (ControllerOptions{true, config::Color{0, 0, 0, 0}}));
  const EngineSettings engine = engine_settings(settings);
  // Zoom hotkeys turn on both zoom control and pinch zoom.
  EXPECT_TRUE(engine.zoom_control);
  EXPECT_TRUE(engine.pinch_zoom);
  // javascript_disabled is inverted, so script is off.
  EXPECT_FALSE(engine.script);
  EXPECT_FALSE(engine.dev_tools);

  settings.background_color = config::Color{10, 20, 30, 255};
  // An explicit background color is passed through unchanged.
  EXPECT_EQ(controller_options(settings).default_background, (config::Color{10, 20, 30, 255}));
}

TEST(EngineOptions, CompositingOnlyWithAGpu) {
  // true selects OnDemand compositing and false selects Never.
  EXPECT_EQ(compositing_for(true), Compositing::OnDemand);
  EXPECT_EQ(compositing_for(false), Compositing::Never);
}

TEST(UserDataFolder, DirectoryThenBaseFolderThenNone) {
  WindowSettings settings;
  const fs::path base = "/home/u/.local/share";
  // Without data_directory, the folder is the base joined with the identifier; with no base, there
  // is no folder.
  EXPECT_EQ(user_data_folder(settings, "com.velmar.app", base), base / "com.velmar.app");
  EXPECT_EQ(user_data_folder(settings, "com.velmar.app", std::nullopt), std::nullopt);
  // The identifier is joined as a relative path, never replacing the base.
  EXPECT_EQ(user_data_folder(settings, "/etc", base), base / "etc");
  settings.data_directory = fs::path("/data/profile");
  // data_directory takes precedence over both base and identifier, even when no base is known.
  EXPECT_EQ(user_data_folder(settings, "com.velmar.app", base), fs::path("/data/profile"));
  EXPECT_EQ(user_data_folder(settings, "com.velmar.app", std::nullopt), fs::path("/data/profile"));
}

TEST(WebContextStore, KeyedByFolderWithTheAutomationRule) {
  WebContextStore store;
  const fs::path folder = "/data/com.velmar.app";
  // attach returns true when the web view is linked to the folder's context; a nullopt folder is a
  // key of its own.
  EXPECT_TRUE(store.attach(folder, "main", std::nullopt));
  EXPECT_TRUE(store.attach(folder, "second", "false"));
  EXPECT_TRUE(store.attach(std::nullopt, "incognito", std::nullopt));
  // Two contexts: the folder and the nullopt key.
  EXPECT_EQ(store.size(), 2u);
  EXPECT_EQ(store.labels(folder), (std::set<std::string>{"main", "second"}));
  EXPECT_EQ(store.labels(std::nullopt), (std::set<std::string>{"incognito"}));

  // Exactly "true" keeps the web view out, but its folder's context still exists.
  const fs::path other = "/data/other";
  // Only the exact text "true" unlinks; a different case, a trailing space, "1" and the empty text
  // do not.
  EXPECT_FALSE(store.attach(other, "automated", "true"));
  EXPECT_TRUE(store.contains(other));
  EXPECT_TRUE(store.labels(other).empty());
  for (const char* value : {"TRUE", "true ", "1", ""}) {
    EXPECT_FALSE(automation_unlinks(std::string_view(value))) << value;
  }
  EXPECT_TRUE(automation_unlinks(std::string_view("true")));

  // detach takes only a label and removes it from the context that holds it; the folder's context
  // remains.
  store.detach("main");
  EXPECT_EQ(store.labels(folder), (std::set<std::string>{"second"}));
  EXPECT_TRUE(store.contains(folder));
}

TEST(WebContextStore, ConcurrentAttach) {
  WebContextStore store;
  std::vector<std::thread> threads;
  // Four threads each attach 200 labels spread over ten folders. All 800 labels are distinct, so
  // any label lost under contention changes the total.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&store, t] {
      for (int i = 0; i < 200; ++i) {
        store.attach(fs::path("/f") / std::to_string(i % 10),
                     std::to_string(t) + "-" + std::to_string(i), std::nullopt);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // i % 10 produces exactly ten folder keys, "/f/0" to "/f/9".
  EXPECT_EQ(store.size(), 10u);
  std::size_t labels = 0;
  for (int i = 0; i < 10; ++i) labels += store.labels(fs::path("/f") / std::to_string(i)).size();
  EXPECT_EQ(labels, 800u);
}

}  // namespace
}  // namespace velmar::host
