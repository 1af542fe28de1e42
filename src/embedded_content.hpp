// The application's own web content, embedded at build time (Brotli-compressed entries in an
// exact-match table), behind an interface so that tests can embed a set of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmar {

class ContentSet {
 public:
  virtual ~ContentSet() = default;
  // Run once when the event loop is ready.
  virtual void setup() = 0;
  // The whole decompressed file for a content key ("/index.html"), or nothing.
  virtual std::optional<std::vector<uint8_t>> get(std::string_view key) const = 0;
  // Every content key held.
  virtual std::vector<std::string> keys() const = 0;
  // Page-independent policy hashes followed by the page's own ("'sha256-...'").
  virtual std::vector<std::string> script_hashes(std::string_view key) const = 0;
};

// The content set compiled into this executable from www/.
std::unique_ptr<ContentSet> embedded_content();

}  // namespace velmar
