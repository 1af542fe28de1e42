#include "host/window_rules.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "config/product.hpp"

namespace velmar::host {
namespace {

using config::Theme;
using config::WindowSettings;
using namespace win32;

TEST(WindowStyles, ProductWindowCreationStyles) {
  auto product = config::build_product_config();
  ASSERT_TRUE(product.ok());
  const WindowFlags flags = window_flags(product->settings.windows.at(0));
  EXPECT_EQ(creation_styles(flags),
            (WindowStyles{kWsClipSiblings | kWsCaption | kWsSysMenu | kWsSizeBox | kWsMinimizeBox |
                              kWsMaximizeBox,
                          kWsExWindowEdge | kWsExAcceptFiles | kWsExAppWindow}));
  // Shown at the end of creation.
  EXPECT_EQ(window_styles(flags).style, creation_styles(flags).style | kWsVisible);
  // The documented values behind the constants.
  EXPECT_EQ(creation_styles(flags).style, 0x04CF0000u);
  EXPECT_EQ(creation_styles(flags).ex_style, 0x00040110u);
}

TEST(WindowStyles, SettingsChangeTheirBits) {
  const WindowStyles base = window_styles(window_flags(WindowSettings{}));
  struct Case {
    const char* name;
    void (*edit)(WindowSettings&);
    uint32_t style_added, style_removed, ex_added, ex_removed;
  };
  const Case cases[] = {
      {"not resizable", [](WindowSettings& s) { s.resizable = false; }, 0, kWsSizeBox, 0, 0},
      {"not minimizable", [](WindowSettings& s) { s.minimizable = false; }, 0, kWsMinimizeBox, 0,
       0},
      {"not maximizable", [](WindowSettings& s) { s.maximizable = false; }, 0, kWsMaximizeBox, 0,
       0},
      {"hidden", [](WindowSettings& s) { s.visible = false; }, 0, kWsVisible, 0, 0},
      {"maximized", [](WindowSettings& s) { s.maximized = true; }, kWsMaximize, 0, 0, 0},
      {"always on top", [](WindowSettings& s) { s.always_on_top = true; }, 0, 0, kWsExTopmost, 0},
      {"not focusable", [](WindowSettings& s) { s.focusable = false; }, 0, 0, kWsExNoActivate, 0},
      {"owned", [](WindowSettings& s) { s.parent = "main"; }, 0, 0, 0, kWsExAppWindow},
      {"fullscreen", [](WindowSettings& s) { s.fullscreen = true; }, 0,
       kWsCaption | kWsSysMenu | kWsSizeBox | kWsMinimizeBox | kWsMaximizeBox, 0, 0},
      // Caption and system menu stay: the frame of an undecorated window is removed later.
      {"undecorated", [](WindowSettings& s) { s.decorations = false; }, 0, 0, 0, 0},
      {"closable off", [](WindowSettings& s) { s.closable = false; }, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WindowSettings settings;
    c.edit(settings);
    const WindowStyles styles = window_styles(window_flags(settings));
    EXPECT_EQ(styles.style, (base.style | c.style_added) & ~c.style_removed);
    EXPECT_EQ(styles.ex_style, (base.ex_style | c.ex_added) & ~c.ex_removed);
  }
}

TEST(WindowStyles, HostOnlyFlags) {
  WindowFlags flags = window_flags(WindowSettings{});
  const WindowStyles base = window_styles(flags);
  flags.click_through = true;
  flags.right_to_left = true;
  flags.no_redirection_bitmap = true;
  EXPECT_EQ(window_styles(flags).ex_style, base.ex_style | kWsExLayered | kWsExTransparent |
                                               kWsExLayoutRtl | kWsExRtlReading | kWsExRight |
                                               kWsExNoRedirectionBitmap);
  // Maximized, minimized and fullscreen states come after creation.
  flags.maximized = flags.minimized = flags.fullscreen = true;
  EXPECT_EQ(creation_styles(flags).style, base.style & ~kWsVisible);
}

// A 1920 x 1080 primary monitor with a 40-pixel taskbar, and a second one to its left.
Monitor primary(uint32_t dpi = 96) {
  return {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, dpi, true};
}
Monitor left_monitor(uint32_t dpi) {
  return {{-2560, -200, 0, 1240}, {-2560, -200, 0, 1200}, dpi, false};
}
// AdjustWindowRect(empty, WS_OVERLAPPEDWINDOW) on a 96-DPI monitor.
constexpr Rect kFrame{-8, -31, 8, 8};

TEST(Placement, CentresInThePrimaryWorkAreaCountingCaptionAndFrame) {
  WindowSettings settings;
  settings.center = true;
  settings.width = 1200;
  settings.height = 800;
  const std::vector<Monitor> monitors = {left_monitor(96), primary()};
  const GeometryRequest placed =
      place_before_creation(geometry_request(settings), monitors, kFrame);
  // Width 1200 + 16 frame, height 800 + 31 caption; (1040 - 831) / 2 = 104.5 -> 104.
  EXPECT_EQ(placed.position, (LogicalPosition{352, 104}));
  EXPECT_EQ(placed.inner_size, (LogicalSize{1200, 800}));

  // Without decorations there is no frame allowance.
  settings.decorations = false;
  EXPECT_EQ(place_before_creation(geometry_request(settings), monitors, kFrame).position,
            (LogicalPosition{360, 120}));
}

TEST(Placement, CentringRoundsTowardsZeroAndConvertsToLogicalPixels) {
  struct Case {
    const char* name;
    Monitor monitor;
    double width, height;
    std::optional<LogicalPosition> expected;
  };
  const Case cases[] = {
      // Larger than the work area: (1920 - 2017) / 2 = -48.5 -> -48, (1040 - 1231) / 2 -> -95.
      {"larger than the work area", primary(), 2001, 1200, LogicalPosition{-48, -95}},
      // 144 DPI: 1800 x 1200 physical; x = (1920 - 1816) / 2 = 52, y = (1040 - 1231) / 2 = -95.
      {"scaled", primary(144), 1200, 800, LogicalPosition{52 / 1.5, -95 / 1.5}},
      // Unknown DPI counts as 96.
      {"dpi unknown", Monitor{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, std::nullopt, true}, 1200,
       800, LogicalPosition{352, 104}},
      // A work area away from the origin.
      {"offset work area", Monitor{{-2560, -200, 0, 1240}, {-2560, -200, 0, 1200}, 96, true}, 1200,
       800, LogicalPosition{-2560 + 672, -200 + 284}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WindowSettings settings;
    settings.center = true;
    settings.width = c.width;
    settings.height = c.height;
    const std::vector<Monitor> monitors = {c.monitor};
    EXPECT_EQ(place_before_creation(geometry_request(settings), monitors, kFrame).position,
              c.expected);
  }
}

TEST(Placement, OverflowGuardShrinksToTheWorkArea) {
  const std::vector<Monitor> monitors = {primary()};
  WindowSettings settings;
  settings.width = 3000;
  settings.height = 2000;
  settings.prevent_overflow = true;
  GeometryRequest placed = place_before_creation(geometry_request(settings), monitors, kFrame);
  // The width becomes the work area's; the height the work area's minus the caption.
  EXPECT_EQ(placed.inner_size, (LogicalSize{1920, 1040 - 31}));
  EXPECT_FALSE(placed.position.has_value());  // no centring asked

  // A margin is kept free; centring then uses the reduced size.
  settings.prevent_overflow = config::OverflowMargin{100, 50};
  settings.center = true;
  placed = place_before_creation(geometry_request(settings), monitors, kFrame);
  EXPECT_EQ(placed.inner_size, (LogicalSize{1820, 990 - 31}));
  EXPECT_EQ(placed.position, (LogicalPosition{(1920 - 1836) / 2, (1040 - 990) / 2}));

  // Only the height overflows: the width is kept.
  settings.width = 1000;
  settings.prevent_overflow = true;
  settings.center = false;
  placed = place_before_creation(geometry_request(settings), monitors, kFrame);
  EXPECT_EQ(placed.inner_size, (LogicalSize{1000, 1009}));

  // Fits: nothing changes. Off: nothing changes.
  settings.height = 700;
  EXPECT_EQ(place_before_creation(geometry_request(settings), monitors, kFrame).inner_size,
            (LogicalSize{1000, 700}));
  settings.height = 5000;
  settings.prevent_overflow = false;
  EXPECT_EQ(place_before_creation(geometry_request(settings), monitors, kFrame).inner_size,
            (LogicalSize{1000, 5000}));

  // A margin larger than the work area leaves nothing, never a negative size.
  settings.prevent_overflow = config::OverflowMargin{5000, 5000};
  EXPECT_EQ(place_before_creation(geometry_request(settings), monitors, kFrame).inner_size,
            (LogicalSize{0, 0}));
}

TEST(Placement, MonitorChoice) {
  const std::vector<Monitor> monitors = {left_monitor(192), primary()};
  WindowSettings settings;
  settings.center = true;
  settings.width = 1000;
  settings.height = 500;
  // A position on the 192-DPI monitor (logical -500 is physical -1000 there) centres there.
  settings.x = -500;
  settings.y = 100;
  const GeometryRequest placed =
      place_before_creation(geometry_request(settings), monitors, std::nullopt);
  // 2000 x 1000 physical in a 2560 x 1400 work area at (-2560, -200).
  EXPECT_EQ(placed.position, (LogicalPosition{(-2560 + 280) / 2.0, (-200 + 200) / 2.0}));

  // A position on no monitor, or no primary monitor: nothing is changed.
  settings.x = 50000;
  EXPECT_EQ(place_before_creation(geometry_request(settings), monitors, kFrame).position,
            (LogicalPosition{50000, 100}));
  settings.x.reset();
  const std::vector<Monitor> no_primary = {left_monitor(96)};
  EXPECT_FALSE(place_before_creation(geometry_request(settings), no_primary, kFrame).position);
}

TEST(CreationSize, LogicalTimesScaleRoundedWithLimits) {
  EXPECT_EQ(inner_physical_size(LogicalSize{1200, 800}, {}, 1.0), (PhysicalSize{1200, 800}));
  EXPECT_EQ(inner_physical_size(LogicalSize{1200, 800}, {}, 1.5), (PhysicalSize{1800, 1200}));
  EXPECT_EQ(inner_physical_size(LogicalSize{1001, 333}, {}, 1.25), (PhysicalSize{1251, 416}));
  EXPECT_EQ(
      inner_physical_size(LogicalSize{1200, 800}, {.min_height = 900, .max_width = 1000}, 2.0),
      (PhysicalSize{2000, 1800}));
  // No size asked: 800 x 600 physical, whatever the scale; limits still apply (in physical).
  EXPECT_EQ(inner_physical_size(std::nullopt, {}, 2.0), (PhysicalSize{800, 600}));
  EXPECT_EQ(inner_physical_size(std::nullopt, {.max_width = 300}, 2.0), (PhysicalSize{600, 600}));
}

TEST(CreationSize, PositionAndOuterSize) {
  const std::vector<Monitor> monitors = {left_monitor(144), primary(144)};
  // No position: the system's default, scaled for the primary monitor.
  CreationPlacement placement = creation_placement(std::nullopt, monitors);
  EXPECT_FALSE(placement.position);
  EXPECT_EQ(placement.scale, 1.5);
  // The product window at 144 DPI: 1800 x 1200 client pixels plus the frame.
  const PhysicalSize inner = inner_physical_size(LogicalSize{1200, 800}, {}, placement.scale);
  EXPECT_EQ(inner, (PhysicalSize{1800, 1200}));
  EXPECT_EQ(outer_size(inner, true, true, Rect{-11, -45, 11, 11}, {}), (PhysicalSize{1822, 1256}));
  EXPECT_EQ(outer_size(inner, true, true, std::nullopt, {}), inner);
  EXPECT_EQ(outer_size(inner, false, true, Rect{-11, -45, 11, 11}, {1, 2, 3, 4}),
            (PhysicalSize{1804, 1206}));
  EXPECT_EQ(outer_size(inner, false, false, Rect{-11, -45, 11, 11}, {1, 2, 3, 4}), inner);

  // A position on a monitor is converted with that monitor's factor.
  placement = creation_placement(LogicalPosition{-100, 10}, monitors);
  EXPECT_EQ(placement.position, (PhysicalPosition{-150, 15}));
  // A position on no monitor falls back to the default position.
  placement = creation_placement(LogicalPosition{99999, 0}, monitors);
  EXPECT_FALSE(placement.position);
  EXPECT_EQ(placement.scale, 1.5);
  EXPECT_EQ(creation_placement(std::nullopt, {}).scale, 1.0);
}

TEST(ScaleChange, FollowsTheNewFactorUnlessMaximizedOrFullscreen) {
  // Same factor: only consumed.
  EXPECT_FALSE(scale_factor_change(1.5, 144, {1800, 1200}, false, false));
  // 150% -> 100%: the logical size is kept.
  EXPECT_EQ(scale_factor_change(1.5, 96, {1800, 1200}, false, false),
            (ScaleChange{1.0, {1200, 800}}));
  EXPECT_EQ(scale_factor_change(1.0, 120, {1001, 333}, false, false),
            (ScaleChange{1.25, {1251, 416}}));
  // Maximized or fullscreen windows keep their size.
  EXPECT_EQ(scale_factor_change(1.0, 192, {1920, 1040}, true, false),
            (ScaleChange{2.0, {1920, 1040}}));
  EXPECT_EQ(scale_factor_change(1.0, 192, {1920, 1080}, false, true),
            (ScaleChange{2.0, {1920, 1080}}));
}

TEST(Theme, Decision) {
  constexpr auto L = Theme::Light;
  constexpr auto D = Theme::Dark;
  struct Case {
    std::optional<Theme> forced, preference, fallback;
    bool high_contrast;
    Theme expected;
  };
  const Case cases[] = {
      {L, D, D, false, L},                        // forced wins
      {D, L, L, true, D},                         // also over high contrast
      {std::nullopt, D, L, false, D},             // the desktop preference
      {std::nullopt, L, D, false, L},             // an explicit light preference is kept
      {std::nullopt, std::nullopt, D, false, D},  // the fallback answer
      {std::nullopt, std::nullopt, std::nullopt, false, L},
      {std::nullopt, D, D, true, L},  // high contrast forces light
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decide_theme({c.forced, c.preference, c.fallback, c.high_contrast}), c.expected);
  }
}

TEST(Theme, DesktopSignals) {
  EXPECT_EQ(theme_from_apps_use_light_theme(0u), Theme::Dark);
  EXPECT_EQ(theme_from_apps_use_light_theme(1u), Theme::Light);
  EXPECT_EQ(theme_from_apps_use_light_theme(std::nullopt), std::nullopt);

  EXPECT_EQ(theme_from_color_scheme(1u), Theme::Dark);
  EXPECT_EQ(theme_from_color_scheme(2u), Theme::Light);
  EXPECT_EQ(theme_from_color_scheme(0u), std::nullopt);
  EXPECT_EQ(theme_from_color_scheme(7u), std::nullopt);
  EXPECT_EQ(theme_from_color_scheme(std::nullopt), std::nullopt);

  EXPECT_EQ(gtk_theme(true, "Adwaita"), Theme::Dark);
  EXPECT_EQ(gtk_theme(false, "Adwaita-dark"), Theme::Dark);
  EXPECT_EQ(gtk_theme(false, "Adwaita:dark"), Theme::Dark);
  EXPECT_EQ(gtk_theme(false, "Adwaita"), Theme::Light);
  EXPECT_EQ(gtk_theme(false, "darkly"), Theme::Light);
  EXPECT_EQ(gtk_theme(false, ""), Theme::Light);
}

TEST(Theme, DarkModeAttributeByBuild) {
  const std::pair<uint32_t, std::optional<uint32_t>> cases[] = {
      {17134, std::nullopt}, {17762, std::nullopt}, {17763, 19u},
      {18985, 19u},          {18986, 20u},          {22631, 20u},
  };
  for (const auto& [build, attribute] : cases) {
    EXPECT_EQ(dark_mode_attribute(build), attribute) << build;
  }
}

}  // namespace
}  // namespace velmar::host
