// Media types ("text/html; charset=utf-8") parsed and written back by the WHATWG MIME type rules.
// Input and output are byte strings; each byte stands for the code point of the same value.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmar::host::bridge {

struct MediaType {
  std::string type;     // lower case
  std::string subtype;  // lower case
  // In order of appearance; names lower case, values as given (quotes and escapes removed).
  std::vector<std::pair<std::string, std::string>> parameters;

  // "type/subtype"
  std::string essence() const { return type + "/" + subtype; }
  std::optional<std::string_view> parameter(std::string_view name) const;
  // "type/subtype;name=value", with values quoted where they need it.
  std::string serialize() const;

  // Fails (nullopt) when the text is not a media type.
  static std::optional<MediaType> parse(std::string_view text);

  friend bool operator==(const MediaType&, const MediaType&) = default;
};

}  // namespace velmar::host::bridge
