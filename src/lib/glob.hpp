// Glob patterns over whole labels (window and web view labels).
//
// Syntax, matched case-sensitively against the whole text, one Unicode character at a time:
//   ?        any one character
//   *        any run of characters, the empty run included
//   [...]    one character from the class: single characters and ranges "a-z"; "[!...]" negates.
//            A "]" right after "[" or "[!" is a member, as is a "-" first or last in the class.
//            A range whose ends are reversed ("[z-a]") contains nothing.
//            A "[" with no closing "]" stands for itself.
//   other    itself. There is no escape character: write "[*]", "[?]" or "[[]" for the literal.
// Invalid UTF-8 bytes count as one character each and match only themselves (or "?" and "*").
#pragma once

#include <string_view>

namespace velmar {

bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace velmar
