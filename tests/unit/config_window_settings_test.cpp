/*
 * Checks the WindowSettings field visitor and differing_fields. for_each_field calls a generic
 * callback with each field's index, its camelCase key and a reference to the field. The first test
 * compares the keys with a list of 57 and uses member addresses to show the visit follows
 * declaration order. The second test changes one field at a time with change() and expects
 * differing_fields to report only that key, so every field takes part in the comparison.
 */
#include <gtest/gtest.h>

#include <type_traits>

#include "config/window_settings.hpp"

namespace velmar::config {
namespace {

// Detects std::optional so that change() can give an optional a default-constructed value.
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Changes any field's value to a different one.
template <class T>
void change(T& value) {
  // Each branch picks a different value: an optional is emplaced, a bool flips, a double gains 1
  // and a string gains "x".
  if constexpr (IsOptional<T>::value) {
    value.emplace();
  } else if constexpr (std::is_same_v<T, bool>) {
    value = !value;
  } else if constexpr (std::is_same_v<T, double>) {
    value += 1;
  } else if constexpr (std::is_same_v<T, std::string>) {
    value += "x";
  } else if constexpr (std::is_same_v<T, WebContentUrl>) {
    // The url switches to the custom-protocol alternative, which differs from the default AppPath
    // alternative.
    value = CustomProtocolUrl{};
  } else if constexpr (std::is_enum_v<T>) {
    // An enum moves to the next underlying value, which need not be a named enumerator.
    value = static_cast<T>(static_cast<int>(value) + 1);
  } else {
    // The condition depends on T, so the build fails only when a field of an unhandled type
    // reaches this branch.
    static_assert(sizeof(T) == 0, "field type without a change rule");
  }
}

TEST(WindowSettings, VisitorGivesEveryFieldOnceInDeclaredOrder) {
  // clang-format off
  const std::vector<std::string_view> expected = {
      "label", "create", "url", "userAgent", "dragDropEnabled", "center", "x", "y", "width",
      "height", "minWidth", "minHeight", "maxWidth", "maxHeight", "preventOverflow", "resizable",
      "maximizable", "minimizable", "closable", "title", "fullscreen", "focus", "focusable",
      "transparent", "maximized", "visible", "decorations", "alwaysOnBottom", "alwaysOnTop",
      "visibleOnAllWorkspaces", "contentProtected", "skipTaskbar", "windowClassname", "theme",
      "titleBarStyle", "trafficLightPosition", "hiddenTitle", "acceptFirstMouse",
      "tabbingIdentifier", "additionalBrowserArgs", "shadow", "windowEffects", "incognito",
      "parent", "proxyUrl", "zoomHotkeysEnabled", "browserExtensionsEnabled", "useHttpsScheme",
      "devtools", "backgroundColor", "backgroundThrottling", "javascriptDisabled",
      "allowLinkPreview", "disableInputAccessoryView", "dataDirectory", "dataStoreIdentifier",
      "scrollBarStyle"};
  // clang-format on
  ASSERT_EQ(expected.size(), 57u);

  const WindowSettings settings;
  // Addresses are compared as char pointers so that byte positions inside the one object can be
  // ordered.
  const auto* begin = reinterpret_cast<const char*>(&settings);
  std::vector<std::string_view> keys;
  const char* previous = nullptr;
  for_each_field(settings, [&](std::size_t index, std::string_view key, const auto& member) {
    EXPECT_EQ(index, keys.size());
    keys.push_back(key);
    // Members are laid out in declaration order: each visited member lies after the previous
    // one and inside the record, so no member is skipped, repeated or visited out of order.
    const auto* address = reinterpret_cast<const char*>(&member);
    EXPECT_GE(address, begin);
    EXPECT_LT(address, begin + sizeof(WindowSettings));
    if (previous != nullptr) {
      EXPECT_GT(address, previous) << key;
    }
    previous = address;
  });
  EXPECT_EQ(keys, expected);
}

TEST(WindowSettings, DifferingFieldsSeesAChangeInEachField) {
  const WindowSettings defaults;
  EXPECT_TRUE(differing_fields(defaults, defaults).empty());
  // Fresh defaults on each pass, so exactly one field differs each time.
  for (std::size_t i = 0; i < kWindowSettingsFieldCount; ++i) {
    WindowSettings changed;
    for_each_field(changed, [&](std::size_t index, std::string_view, auto& member) {
      if (index == i) change(member);
    });
    EXPECT_EQ(differing_fields(defaults, changed),
              std::vector<std::string_view>{kWindowSettingsKeys[i]});
    EXPECT_NE(defaults, changed);
  }
}

TEST(WindowSettings, DefaultTitleIsTheShellsNineCharacterText) {
  const WindowSettings settings;
  EXPECT_EQ(settings.title, "Halvo App");
  // The size check pins the exact nine-character text.
  EXPECT_EQ(settings.title.size(), 9u);
  EXPECT_EQ(settings.label, "main");
  // The default url is the index.html app path.
  EXPECT_EQ(settings.url, WebContentUrl{AppPath{"index.html"}});
}

}  // namespace
}  // namespace velmar::config
