/*
 * Serves content from a build-time table by binary search over its sorted views. Each get()
 * decompresses the whole Brotli entry again, with no cache. The set copies only the Table's views,
 * so the static data they point at must outlive it. decompress() streams through 4096-byte input
 * slices and a 4096-byte output window, and rejects any stream that does not end exactly at the
 * last input byte.
 */
#include "embedded_content.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>

#include "embedded_content_table.hpp"

namespace velmar::embedded {

namespace {

constexpr size_t k_chunk = 4096;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

// This is an exact-key binary search that requires entries sorted by key in byte order, the order
// std::string_view compares in; otherwise lower_bound can miss a present key. Example: looking up
// "/a" in {"/a.css", "/b"} lands on "/a.css", which differs, so the result is null.
template <typename Entry>
const Entry* find_key(std::span<const Entry> entries, std::string_view key) {
  const auto it = std::lower_bound(entries.begin(), entries.end(), key,
                                   [](const Entry& e, std::string_view k) { return e.key < k; });
  if (it == entries.end() || it->key != key) return nullptr;
  return &*it;
}

class EmbeddedContentSet final : public ContentSet {
 public:
  explicit EmbeddedContentSet(const Table& table) : table_(table) {}

  void setup() override {}

  std::optional<std::vector<uint8_t>> get(std::string_view key) const override {
    const File* file = find_key(table_.files, key);
    if (!file) return std::nullopt;
    auto data = decompress(file->compressed, file->size);
    // A stream that decodes cleanly to a length other than the recorded size is treated as absent,
    // like an unknown key.
    if (data && data->size() != file->size) return std::nullopt;
    return data;
  }

  std::vector<std::string> keys() const override {
    std::vector<std::string> keys;
    keys.reserve(table_.files.size());
    for (const File& file : table_.files) keys.emplace_back(file.key);
    return keys;
  }

  std::vector<std::string> script_hashes(std::string_view key) const override {
    // The global hashes come first, then the page's own. A key with no page entry gets only the
    // global ones.
    std::vector<std::string> hashes(table_.global_hashes.begin(), table_.global_hashes.end());
    if (const PageHashes* page = find_key(table_.pages, key))
      hashes.insert(hashes.end(), page->hashes.begin(), page->hashes.end());
    return hashes;
  }

 private:
  Table table_;
};

}  // namespace

std::optional<std::vector<uint8_t>> decompress(std::span<const uint8_t> compressed,
                                               size_t size_hint) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  std::vector<uint8_t> out;
  // size_hint only pre-sizes the buffer; output beyond it still grows the vector.
  out.reserve(size_hint);
  std::array<uint8_t, k_chunk> chunk;
  size_t fed = 0;  // bytes of `compressed` handed to the decoder so far
  size_t available_in = 0;
  const uint8_t* next_in = nullptr;

  for (;;) {
    // The next slice is handed over only once the decoder has consumed the previous one. For
    // example, 10000 input bytes go in as 4096, 4096 and 1808.
    if (available_in == 0 && fed < compressed.size()) {
      next_in = compressed.data() + fed;
      available_in = std::min(k_chunk, compressed.size() - fed);
      fed += available_in;
    }
    size_t available_out = chunk.size();
    uint8_t* next_out = chunk.data();
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // next_out has moved past whatever this call wrote, so exactly this call's output is appended,
    // possibly nothing.
    out.insert(out.end(), chunk.data(), next_out);

    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean the entry is not what was embedded.
        if (available_in != 0 || fed != compressed.size()) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // The decoder still wants input although every byte has been fed, so the stream is cut
        // short.
        if (fed == compressed.size()) return std::nullopt;  // truncated
        break;
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::nullopt;
    }
  }
}

std::unique_ptr<ContentSet> make_content_set(const Table& table) {
  return std::make_unique<EmbeddedContentSet>(table);
}

}  // namespace velmar::embedded
