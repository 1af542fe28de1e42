// The media type of locally served content: the table by file ending, and the libmagic sniffer
// over the file's leading bytes.
// Input: "request path\n" then the file's bytes.
#include <string>

#include "fuzz_support.hpp"
#include "host/bridge/media_type.hpp"
#include "host/content_type.hpp"

using namespace velmar::host;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = velmar::fuzz::as_text(data, size);
  const std::string_view path = velmar::fuzz::take_line(text);
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());

  const std::string_view by_ending = media_type_by_ending(path);
  FUZZ_CHECK(bridge::MediaType::parse(by_ending).has_value());

  const std::optional<std::string> sniffed = sniff_with_libmagic(bytes);
  if (sniffed) {
    // Only formats libmagic names, never its answers for text, unknown or empty content.
    FUZZ_CHECK(!sniffed->empty() && *sniffed != "application/octet-stream" &&
               *sniffed != "application/x-empty" && *sniffed != "inode/x-empty");
    FUZZ_CHECK(sniffed->find(';') == std::string::npos);
  }

  const std::string chosen = choose_media_type(path, bytes, sniff_with_libmagic);
  FUZZ_CHECK(!chosen.empty());
  if (path.ends_with(".svg")) {
    FUZZ_CHECK(chosen == "image/svg+xml");
  } else if (sniffed && *sniffed != "text/plain") {
    FUZZ_CHECK(chosen == *sniffed);
  } else {
    FUZZ_CHECK(chosen == by_ending);
  }
  // A table answer always is a media type; a sniffed one has the "type/subtype" shape.
  FUZZ_CHECK(chosen.find('/') != std::string::npos);
  return 0;
}
