/*
 * Tests the template renderer and the list of page scripts built from BridgeScriptOptions.
 * render_template fills __TEMPLATE_name__ placeholders either with raw text or with a JSON value
 * wrapped in JSON.parse of a single-quoted string, and fails when a value is missing or unused.
 * bridge_scripts renders a fixed set of scripts in order, followed by the group scripts, each
 * wrapped in its own function.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/bridge/page_scripts.hpp"

using namespace velmar::host;

// raw_text is inserted as written. value is serialized to JSON, escaped for a single-quoted
// JavaScript string, and wrapped in JSON.parse.
TEST(ScriptTemplate, RawAndValuePlaceholders) {
  auto out = render_template(
      "a(__TEMPLATE_x__); b = __TEMPLATE_y__;",
      {TemplateValue::raw_text("x", "1 + 2"), TemplateValue::value("y", "it's \\ \"odd\"\n")});
  ASSERT_TRUE(out) << out.error().message;
  // JSON text: "it's \\ \"odd\"\n"; then every backslash and quote gets a backslash.
  EXPECT_EQ(*out, R"(a(1 + 2); b = JSON.parse('"it\'s \\\\ \\"odd\\"\\n"');)");

  auto object = render_template("__TEMPLATE_v__", {TemplateValue::value("v", {{"pattern", "p"}})});
  ASSERT_TRUE(object);
  EXPECT_EQ(*object, R"(JSON.parse('{"pattern":"p"}'))");
}

// Substitution makes one pass over the template, so a placeholder that appears in inserted text
// stays literal.
TEST(ScriptTemplate, InsertedTextIsNotExpandedAgain) {
  auto out = render_template(
      "__TEMPLATE_a__ __TEMPLATE_b__",
      {TemplateValue::raw_text("a", "__TEMPLATE_b__"), TemplateValue::raw_text("b", "B")});
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "__TEMPLATE_b__ B");
}

// Every placeholder needs a value and every value must be used. The third template lacks the
// closing underscores, so it holds no placeholder and 'a' goes unused.
TEST(ScriptTemplate, MissingOrUnusedValuesFail) {
  EXPECT_FALSE(render_template("x = __TEMPLATE_a__", {}));
  EXPECT_FALSE(render_template("x = 1", {TemplateValue::raw_text("a", "1")}));
  EXPECT_FALSE(render_template("x = __TEMPLATE_a", {TemplateValue::raw_text("a", "1")}));
}

// Six entries: four fixed scripts at indexes 0 to 3, then one per group script. The quote in the
// window label shows that labels are inserted as escaped JSON strings.
TEST(BridgeScripts, OrderKeyPlacementAndGroupWrapping) {
  BridgeScriptOptions options;
  options.invoke_key = "AbCdEfGhIjKlMnOpQrSt";
  options.window_label = "win\"dow";
  options.webview_label = "main";
  options.group_scripts = {"one()", "two()"};
  auto list = bridge_scripts(options);
  ASSERT_TRUE(list) << list.error().message;
  ASSERT_EQ(list->size(), 6u);
  for (size_t i = 0; i < list->size(); ++i) {
    EXPECT_FALSE((*list)[i].main_frame_only);
    EXPECT_EQ((*list)[i].source.find("__TEMPLATE_"), std::string::npos) << i;
    // The key lives in the transport script only.
    EXPECT_EQ((*list)[i].source.find(options.invoke_key) != std::string::npos, i == 1) << i;
  }
  EXPECT_NE((*list)[0].source.find("'isHalvo'"), std::string::npos);
  EXPECT_NE((*list)[1].source.find("JSON.parse('\"AbCdEfGhIjKlMnOpQrSt\"')"), std::string::npos);
  EXPECT_NE((*list)[2].source.find(R"(label: "win\"dow")"), std::string::npos);
  EXPECT_NE((*list)[3].source.find("__internal_unstable_listeners_function_id__"),
            std::string::npos);
  EXPECT_EQ((*list)[4].source, "(function () { one() })();");
  EXPECT_EQ((*list)[5].source, "(function () { two() })();");
}

// Of the fixed scripts, only the one at index 3 is checked for the freeze; freeze_object_prototype
// toggles that call there.
TEST(BridgeScripts, PrototypeFreezeOnlyWhenConfigured) {
  BridgeScriptOptions options;
  options.invoke_key = "k";
  auto plain = bridge_scripts(options);
  options.freeze_object_prototype = true;
  auto frozen = bridge_scripts(options);
  ASSERT_TRUE(plain && frozen);
  EXPECT_EQ((*plain)[3].source.find("Object.freeze(Object.prototype)"), std::string::npos);
  EXPECT_NE((*frozen)[3].source.find("Object.freeze(Object.prototype)"), std::string::npos);
}
