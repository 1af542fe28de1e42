// The layout of a content set embedded at build time: what the embed_content tool writes and
// what the content set reads. Every view points at static, read-only data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "embedded_content.hpp"

namespace velmar::embedded {

struct File {
  std::string_view key;                 // "/index.html": "/" first, "/" between folders
  std::span<const uint8_t> compressed;  // one Brotli stream
  size_t size = 0;                      // bytes once decompressed
};

struct PageHashes {
  std::string_view key;                      // the page's content key
  std::span<const std::string_view> hashes;  // "'sha256-<base64>'" of each inline script
};

struct Table {
  std::span<const File> files;  // sorted by key, byte order, keys unique
  std::span<const std::string_view> global_hashes;
  std::span<const PageHashes> pages;  // sorted by key, byte order, keys unique
};

// A content set over the table; the table's data must outlive it.
std::unique_ptr<ContentSet> make_content_set(const Table& table);

// Decompresses one whole Brotli stream, feeding it and collecting its output 4096 bytes at a
// time. Nothing when the stream is corrupt, truncated or followed by extra bytes.
std::optional<std::vector<uint8_t>> decompress(std::span<const uint8_t> compressed,
                                               size_t size_hint = 0);

}  // namespace velmar::embedded
