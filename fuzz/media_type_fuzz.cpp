// Media types as pages send them in Content-Type: parsed, then written back.
// Input: the header value.
#include <string>

#include "fuzz_support.hpp"
#include "host/bridge/media_type.hpp"

using velmar::host::bridge::MediaType;

namespace {

bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum && std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos)
      return false;
  }
  return true;
}

bool has_upper(std::string_view s) {
  return s.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = velmar::fuzz::as_text(data, size);
  const std::optional<MediaType> parsed = MediaType::parse(text);
  if (!parsed) return 0;

  FUZZ_CHECK(is_token(parsed->type) && !has_upper(parsed->type));
  FUZZ_CHECK(is_token(parsed->subtype) && !has_upper(parsed->subtype));
  for (size_t i = 0; i < parsed->parameters.size(); ++i) {
    const auto& [name, value] = parsed->parameters[i];
    FUZZ_CHECK(is_token(name) && !has_upper(name));
    FUZZ_CHECK(parsed->parameter(name) == value);  // the first of a name wins; no duplicates
    for (size_t j = 0; j < i; ++j) FUZZ_CHECK(parsed->parameters[j].first != name);
  }

  // The written form reads back as the same media type, and writing is stable.
  const std::string written = parsed->serialize();
  const std::optional<MediaType> again = MediaType::parse(written);
  FUZZ_CHECK(again && *again == *parsed);
  FUZZ_CHECK(again->serialize() == written);
  FUZZ_CHECK(written.starts_with(parsed->essence()));
  return 0;
}
