/*
 * These tests cover glob_match on whole strings, with no partial match: "?" and "*", bracket
 * classes with ranges and "!" negation, and matching by UTF-8 character rather than byte.
 * Ill-formed bytes each count as one character. Each test walks a table and prints the pattern and
 * text of any failing row.
 */
#include "lib/glob.hpp"

#include <gtest/gtest.h>

namespace velmar {
namespace {

// One table row: a pattern, a text, and whether the whole text must match the whole pattern.
struct GlobCase {
  const char* pattern;
  const char* text;
  bool matches;
};

TEST(Glob, MatchesWholeLabelsCaseSensitively) {
  const GlobCase cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "main2", false},
      {"main", "amain", false},
      {"main", "", false},
      {"", "", true},
      {"", "main", false},
      {"m?in", "main", true},
      {"m?in", "min", false},
      {"?", "é", true},  // one character, two bytes
      {"??", "é", false},
      {"*", "", true},
      {"*", "any/thing.at all", true},
      {"main*", "main", true},
      {"main*", "main-2", true},
      {"*-view", "left-view", true},
      {"*-view", "left-view2", false},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"a**c", "abc", true},
      {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
  };
  for (const GlobCase& c : cases) {
    EXPECT_EQ(glob_match(c.pattern, c.text), c.matches) << c.pattern << " vs \"" << c.text << "\"";
  }
}

// Rules checked here: "]" right after "[" or "[!" is a member, "-" first or last is literal, and a
// reversed range matches nothing. "*" and "?" inside brackets are literal. Ranges and members may
// be non-ASCII. An unclosed "[" is an ordinary character. A class must consume one character, so
// "[!a]*" fails on empty text.
TEST(Glob, BracketClasses) {
  const GlobCase cases[] = {
      {"win[0-9]", "win7", true},   {"win[0-9]", "winA", false},
      {"win[0-9]", "win10", false}, {"win[!0-9]", "winA", true},
      {"win[!0-9]", "win7", false}, {"[abc]x", "bx", true},
      {"[abc]x", "Bx", false},      {"[a-cx-z]", "y", true},
      {"[a-cx-z]", "m", false},     {"[]]", "]", true},
      {"[!]]", "]", false},         {"[!]]", "a", true},
      {"[a-]", "-", true},          {"[-a]", "-", true},
      {"[z-a]", "m", false},        {"[*]", "*", true},
      {"[*]", "x", false},          {"[?]", "?", true},
      {"[é]", "é", true},           {"[a-ü]", "é", true},
      {"[main", "[main", true},  // no closing bracket: a literal "["
      {"[main", "m", false},        {"[!a]*", "", false},
  };
  for (const GlobCase& c : cases) {
    EXPECT_EQ(glob_match(c.pattern, c.text), c.matches) << c.pattern << " vs \"" << c.text << "\"";
  }
}

// A byte that is not valid UTF-8 matches only itself or "?". A stray lead byte followed by "x" is
// two characters, so the three-character text fails the two-character "a?".
TEST(Glob, InvalidUtf8BytesMatchOnlyThemselves) {
  EXPECT_TRUE(glob_match("a\xff", "a\xff"));
  EXPECT_TRUE(glob_match("a?", "a\xff"));
  EXPECT_FALSE(glob_match("a\xff", "a\xfe"));
  EXPECT_FALSE(glob_match("a?",
                          "a\xc3"
                          "x"));  // a stray lead byte and "x" are two characters
}

}  // namespace
}  // namespace velmar
