// Event names, targets and which listeners an event reaches.

#include <gtest/gtest.h>

#include <string>

#include "host/events/event_name.hpp"
#include "host/events/event_target.hpp"

namespace {

using namespace velmar;
using namespace velmar::host::events;
using nlohmann::json;

// Each row pairs a name with whether is_valid_event_name accepts it. The empty name counts as
// valid, and letters and digits beyond ASCII pass. Spaces, dots, quotes, backslashes, control
// characters, an embedded NUL and ill-formed UTF-8 all fail; ill-formed means a lone 0xFF byte, or
// a lead byte cut off at the end.
TEST(EventRules, NamesAllowLettersDigitsAndFourMarks) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"halvo://close-requested", true},
      {"my_event:2/sub-part", true},
      {"caf\xC3\xA9", true},               // é
      {"\xE4\xBA\x8B\xE4\xBB\xB6", true},  // CJK letters
      {"\xD9\xA3\xE2\x85\xA2", true},      // Arabic-Indic digit three, Roman numeral three
      {"has space", false},
      {"dotted.name", false},
      {"quote'", false},
      {"back\\slash", false},
      {"new\nline", false},
      {"emoji\xF0\x9F\x98\x80", false},
      {std::string("nul\0x", 5), false},
      {"bad\xFFutf8", false},
      {"cut\xC3", false},
  };
  for (const auto& [name, valid] : cases) {
    // Streaming the name makes a failing row show which input it was.
    EXPECT_EQ(is_valid_event_name(name), valid) << name;
  }
  // check_event_name applies the same rule inside a Result. Its message lists the allowed marks
  // and then repeats the refused name verbatim.
  Result<void> refused = check_event_name("a.b c");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message,
            "only alphanumeric, '-', '/', ':', '_' permitted for event names: a.b c");
  // The empty name passes here as well, so both entry points agree with the table.
  EXPECT_TRUE(check_event_name("").ok());
}

// from_json reads a case-sensitive "kind" and, for the labelled kinds, a string "label". Any and
// App drop any label given, and unknown keys such as "extra" are ignored.
TEST(EventRules, TargetsFromJson) {
  const std::pair<json, EventTarget> good[] = {
      {{{"kind", "Any"}}, EventTarget::any()},
      {{{"kind", "App"}, {"label", "ignored"}}, EventTarget::app()},
      {{{"kind", "AnyLabel"}, {"label", "main"}}, EventTarget::any_label("main")},
      {{{"kind", "Window"}, {"label", "main"}}, EventTarget::window("main")},
      {{{"kind", "Webview"}, {"label", ""}}, EventTarget::webview("")},
      {{{"kind", "WebviewWindow"}, {"label", "w"}, {"extra", 1}}, EventTarget::webview_window("w")},
  };
  for (const auto& [value, target] : good) {
    Result<EventTarget> parsed = EventTarget::from_json(value);
    ASSERT_TRUE(parsed.ok()) << value.dump() << ": " << parsed.error().message;
    EXPECT_EQ(*parsed, target) << value.dump();
    // Every good value must survive a round trip: to_json of the parsed target parses back to an
    // equal target.
    EXPECT_EQ(EventTarget::from_json(parsed->to_json()).value(), target);
  }
  EXPECT_EQ(EventTarget::window("main").to_json(), json({{"kind", "Window"}, {"label", "main"}}));
  // App serialises without a label key, even when its input carried one, because the parsed target
  // has none.
  EXPECT_EQ(EventTarget::app().to_json(), json({{"kind", "App"}}));

  // Refused inputs: a bare string instead of an object, no kind, the wrong case, an unknown kind,
  // a numeric kind, a labelled kind with no label, and a label that is not a string.
  const json bad[] = {
      "Any",
      json::object(),
      {{"kind", "any"}},
      {{"kind", "Everywhere"}},
      {{"kind", 3}},
      {{"kind", "Window"}},
      {{"kind", "AnyLabel"}, {"label", 5}},
  };
  for (const json& value : bad) EXPECT_FALSE(EventTarget::from_json(value).ok()) << value.dump();
}

// event_reaches takes four things: the target the event was sent to, the target the listener
// registered with, and the window and web view labels where the listener lives.
TEST(EventRules, WhichListenersAnEventReaches) {
  // Every listener lives in web view "main" of window "main" unless the case says otherwise.
  struct Case {
    EventTarget sent_to;
    EventTarget listening_to;
    // These labels are what a labelled sent_to target is compared against when the listener's own
    // target does not already name the same thing.
    const char* window;
    const char* webview;
    bool reaches;
  };
  using T = EventTarget;
  // Example: Window("main") reaches a listener in window "main", web view "inner", because the
  // window label matches. Webview("main") misses that same listener because its web view is
  // "inner". AnyLabel accepts either label, so "side"/"inner" misses. From elsewhere,
  // Window("main") still reaches Window, AnyLabel and WebviewWindow listeners naming "main", but
  // not Webview("main").
  const Case cases[] = {
      // A plain emit reaches everyone; an Any listener hears everything.
      {T::any(), T::app(), "main", "main", true},
      {T::any(), T::webview("other"), "main", "main", true},
      {T::app(), T::any(), "main", "main", true},
      {T::window("other"), T::any(), "main", "main", true},
      // App events reach App listeners only.
      {T::app(), T::app(), "main", "main", true},
      {T::app(), T::window("main"), "main", "main", false},
      {T::window("main"), T::app(), "main", "main", true},  // lives in the window
      {T::window("other"), T::app(), "main", "main", false},
      // Labelled events reach the listeners that live there...
      {T::window("main"), T::webview("x"), "main", "inner", true},
      {T::window("main"), T::webview("x"), "side", "main", false},
      {T::webview("main"), T::window("x"), "side", "main", true},
      {T::webview("main"), T::window("x"), "main", "inner", false},
      {T::webview_window("main"), T::app(), "main", "inner", true},
      {T::webview_window("main"), T::app(), "side", "main", true},
      {T::any_label("main"), T::app(), "main", "inner", true},
      {T::any_label("main"), T::app(), "side", "main", true},
      {T::any_label("main"), T::app(), "side", "inner", false},
      // ... and listeners elsewhere registered with a target that names the same thing.
      {T::window("main"), T::window("main"), "side", "side", true},
      {T::window("main"), T::any_label("main"), "side", "side", true},
      {T::window("main"), T::webview_window("main"), "side", "side", true},
      {T::window("main"), T::webview("main"), "side", "side", false},
      {T::window("main"), T::window("other"), "side", "side", false},
      {T::webview("main"), T::webview_window("main"), "side", "side", true},
      {T::webview_window("main"), T::window("main"), "side", "side", true},
      {T::webview_window("main"), T::webview("main"), "side", "side", true},
      {T::any_label("main"), T::webview("main"), "side", "side", true},
      {T::any_label("main"), T::webview("other"), "side", "side", false},
  };
  // The message prints both targets as JSON and the listener's location, so a failing row can be
  // identified.
  for (const Case& c : cases) {
    EXPECT_EQ(event_reaches(c.sent_to, c.listening_to, c.window, c.webview), c.reaches)
        << c.sent_to.to_json().dump() << " -> " << c.listening_to.to_json().dump() << " in "
        << c.window << "/" << c.webview;
  }
}

}  // namespace
