/*
 * Tests the media type parser by parsing and writing back. Each accepted input must serialize to a
 * canonical form, malformed inputs must parse to an empty result, and one parsed value is probed
 * for its parts, its essence and its parameter lookup.
 */
#include "host/bridge/media_type.hpp"

#include <gtest/gtest.h>

using velmar::host::bridge::MediaType;

TEST(MediaType, ParsesAndWritesBack) {
  struct Case {
    const char* input;
    const char* serialized;
  };
  // The canonical form lowercases type, subtype and parameter names and strips the whitespace
  // around them. Quotes stay only where the value needs them: an escaped quote, an empty value or
  // a space. Unusable parameters are left out.
  const Case cases[] = {
      {"text/html", "text/html"},
      {" Text/HTML ;Charset=\"utf-8\" ", "text/html;charset=utf-8"},
      {"application/json; charset=utf-8", "application/json;charset=utf-8"},
      {"text/plain;a=1;A=2", "text/plain;a=1"},   // first of a name wins
      {"text/plain;;;a=1", "text/plain;a=1"},     // empty parameters skipped
      {"text/plain;a=;b=2", "text/plain;b=2"},    // empty value dropped
      {"text/plain;flag;b=2", "text/plain;b=2"},  // name without value dropped
      {"text/plain;a=\"b\\\"c\"", "text/plain;a=\"b\\\"c\""},
      {"text/plain;a=\"\"", "text/plain;a=\"\""},
      {"text/plain;a=\"open", "text/plain;a=open"},  // unterminated quote runs to the end
      {"text/plain;a=\"x\"junk;b=1", "text/plain;a=x;b=1"},
      {"text/plain;a=b c", "text/plain;a=\"b c\""},
      {"text/plain;a b=1", "text/plain"},  // name with a space is not a token
  };
  for (const auto& c : cases) {
    auto parsed = MediaType::parse(c.input);
    // ASSERT ends the case at the first input that fails to parse, so the dereference below never
    // reaches an empty result.
    ASSERT_TRUE(parsed) << c.input;
    EXPECT_EQ(parsed->serialize(), c.serialized) << c.input;
  }
}

TEST(MediaType, RejectsWhatIsNotAMediaType) {
  // Refused inputs include blank text, a missing type or subtype, a space inside a token, a
  // non-token character such as '(' or a quote, and an empty subtype before parameters.
  for (const char* input : {"", "   ", "text", "text/", "/html", "te xt/html", "text/ht ml",
                            "text/html(", "\"text\"/html", "text/;a=b"}) {
    EXPECT_FALSE(MediaType::parse(input)) << input;
  }
}

TEST(MediaType, ExposesPartsAndParameters) {
  // The source text a\\\\b is the wire text a\\b inside quotes, and unescaping leaves the value
  // a\b, as the boundary check below expects.
  auto parsed = MediaType::parse("Multipart/Form-Data; Boundary=\"a\\\\b\"; charset=UTF-8");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->type, "multipart");
  EXPECT_EQ(parsed->subtype, "form-data");
  EXPECT_EQ(parsed->essence(), "multipart/form-data");
  EXPECT_EQ(parsed->parameter("boundary"), "a\\b");
  EXPECT_EQ(parsed->parameter("charset"), "UTF-8");  // values keep their case
  EXPECT_FALSE(parsed->parameter("missing"));
}
