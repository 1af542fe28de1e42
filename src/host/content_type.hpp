// Media types of locally served content: a table by file ending, and a content sniffer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmar::host {

// The type the table gives for a request path: by the text after the path's last ".", compared
// exactly; "text/html" for an unknown ending and for a path without ".".
std::string_view media_type_by_ending(std::string_view path);

// Guesses a media type from leading bytes; nothing when it recognises no format.
using Sniffer = std::function<std::optional<std::string>(std::span<const uint8_t>)>;

// The libmagic sniffer. It answers only for bytes libmagic judges binary (charset=binary) and
// only when it names a format: text content (pages, style sheets, scripts,
// JSON, XML, SVG) gets nothing, since libmagic types text by heuristics (text/plain for style
// sheets, application/javascript for some scripts) and the table knows better; so do
// "application/octet-stream" (no signature matched) and the empty-file answers. One magic handle,
// opened on first use, is shared behind a lock; without a loadable database every answer is
// nothing.
std::optional<std::string> sniff_with_libmagic(std::span<const uint8_t> bytes);

// The media type of served content: ".svg" paths by the table; otherwise the sniffer's answer
// unless it has none or says "text/plain"; otherwise the table.
std::string choose_media_type(std::string_view path, std::span<const uint8_t> bytes,
                              const Sniffer& sniff);

}  // namespace velmar::host
