/*
 * Picks the media type for locally served content by combining a fixed table keyed by file ending
 * with an optional content sniffer backed by libmagic. choose_media_type is the entry point: SVG
 * paths go straight to the table, other content is sniffed first, and the table is the fallback.
 * The libmagic handle sits in one function-local static that every sniffing thread shares, and a
 * mutex serialises each use of it.
 */
#include "host/content_type.hpp"

#include <magic.h>

#include <memory>
#include <mutex>
#include <utility>

namespace velmar::host {

namespace {

// Endings are matched exactly and case-sensitively, so "A.CSS" finds no entry.
constexpr std::pair<std::string_view, std::string_view> kEndings[] = {
    {"bin", "application/octet-stream"},
    {"css", "text/css"},
    {"less", "text/css"},
    {"sass", "text/css"},
    {"styl", "text/css"},
    {"csv", "text/csv"},
    {"html", "text/html"},
    {"ico", "image/vnd.microsoft.icon"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"json", "application/json"},
    {"jsonld", "application/ld+json"},
    {"mp4", "video/mp4"},
    {"rtf", "application/rtf"},
    {"svg", "image/svg+xml"},
    {"txt", "text/plain"},
};
constexpr std::string_view kFallback = "text/html";

struct MagicCloser {
  void operator()(magic_set* cookie) const { magic_close(cookie); }
};

class MagicSniffer {
 public:
  // magic_load with nullptr loads the default database. If it fails, the handle is dropped, and
  // every later sniff returns nothing instead of using a half-loaded handle.
  MagicSniffer() : cookie_(magic_open(MAGIC_MIME_TYPE | MAGIC_MIME_ENCODING)) {
    if (cookie_ && magic_load(cookie_.get(), nullptr) != 0) cookie_.reset();
  }

  std::optional<std::string> sniff(std::span<const uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    if (!cookie_) return std::nullopt;
    // The returned text belongs to the handle and may be overwritten by the next call, so it is
    // copied into a std::string before the lock is released.
    const char* answer = magic_buffer(cookie_.get(), bytes.data(), bytes.size());
    if (!answer) return std::nullopt;
    // "type/subtype; charset=..."
    const std::string_view text = answer;
    const size_t semicolon = text.find(';');
    // Only answers whose encoding part is exactly "; charset=binary" are kept, which leaves all
    // text content to the table.
    if (semicolon == std::string_view::npos || text.substr(semicolon) != "; charset=binary")
      return std::nullopt;
    const std::string_view type = text.substr(0, semicolon);
    if (type.empty() || type == "application/octet-stream" || type == "application/x-empty" ||
        type == "inode/x-empty")
      return std::nullopt;
    return std::string(type);
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<magic_set, MagicCloser> cookie_;
};

}  // namespace

std::string_view media_type_by_ending(std::string_view path) {
  // The last "." anywhere in the path counts, so "dir.v1/page" yields the ending "v1/page" and
  // falls back to text/html.
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return kFallback;
  const std::string_view ending = path.substr(dot + 1);
  for (const auto& [known, type] : kEndings) {
    if (known == ending) return type;
  }
  return kFallback;
}

std::optional<std::string> sniff_with_libmagic(std::span<const uint8_t> bytes) {
  // The sniffer is built once, on first call, by the language's thread-safe static initialisation.
  static MagicSniffer sniffer;
  return sniffer.sniff(bytes);
}

std::string choose_media_type(std::string_view path, std::span<const uint8_t> bytes,
                              const Sniffer& sniff) {
  // For "logo.svg" this returns "image/svg+xml" without calling the sniffer. The check is
  // case-sensitive, so "logo.SVG" goes through the sniffer.
  if (path.ends_with(".svg")) return std::string(media_type_by_ending(path));
  if (sniff) {
    std::optional<std::string> answer = sniff(bytes);
    if (answer && !answer->empty() && *answer != "text/plain") return std::move(*answer);
  }
  return std::string(media_type_by_ending(path));
}

}  // namespace velmar::host
