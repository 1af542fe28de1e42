// The embedded content sets: the product's (empty) and the tests' fixture folder.

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "embedded_content.hpp"
#include "embedded_content_table.hpp"

namespace velmar {
// Embedded from tests/fixtures/www-sample by the test build.
std::unique_ptr<ContentSet> sample_content();
}  // namespace velmar

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

const fs::path k_sample = fs::path(VELMAR_SOURCE_DIR) / "tests/fixtures/www-sample";

// Hashes worked out with `printf '%s' TEXT | openssl dgst -sha256 -binary | base64`.
// The page-independent one passed to the fixture's embedding: "shared();".
const std::string k_shared = "'sha256-aALydTxQQDOsPe+D2EmX4AuMV4hgNut3OZKr49YxQxI='";
// index.html: document.querySelector("h1").textContent = "Ready";
const std::string k_index = "'sha256-DJUXKAsD2Vu81hLRTjyug+o9iad23igBgwDQqT5a+Kk='";
// docs/guide/page.html, its module script with CR LF read as LF: "\nconst ready = true;\n
// console.log(ready);\n"
const std::string k_page_module = "'sha256-OtPiWy5nQEGTnToVqnoRhkM5NuK1QA6yguWKrRUfnT8='";
// docs/guide/page.html, the script written twice: window.scripts = 2;
const std::string k_page_inline = "'sha256-7vs681XyHXrBFn/FLmjMW7iQfotvZKGp9gkmg4rFrtc='";

std::vector<uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> compress(const std::vector<uint8_t>& data) {
  size_t size = BrotliEncoderMaxCompressedSize(data.size());
  std::vector<uint8_t> out(size);
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                                    data.size(), data.data(), &size, out.data()));
  out.resize(size);
  return out;
}

TEST(ProductContent, IsEmpty) {
  const auto content = velmar::embedded_content();
  content->setup();
  for (const char* key : {"/index.html", "index.html", "/", ""}) {
    EXPECT_FALSE(content->get(key).has_value()) << key;
    EXPECT_EQ(content->script_hashes(key), Strings{}) << key;
  }
  EXPECT_EQ(content->keys(), Strings{});
}

TEST(SampleContent, HoldsEveryFileButGitkeepUnderSlashKeys) {
  Strings expected;
  for (const auto& entry : fs::recursive_directory_iterator(k_sample))
    if (entry.is_regular_file() && entry.path().filename() != ".gitkeep")
      expected.push_back("/" + entry.path().lexically_relative(k_sample).generic_string());
  std::sort(expected.begin(), expected.end());

  const auto content = velmar::sample_content();
  EXPECT_EQ(content->keys(), expected);
  EXPECT_EQ(content->keys(), (Strings{"/data/bytes.bin", "/data/noise.bin", "/docs/empty.txt",
                                      "/docs/guide/page.html", "/index.html", "/styles/site.css"}));
}

// Every file comes back byte for byte: all 256 byte values, an empty file, 12 KiB of noise
// (more than one 4096-byte chunk even compressed) and 29 KiB of text that compresses well (many
// output chunks from one input chunk).
TEST(SampleContent, ReturnsEveryFileByteForByte) {
  const auto content = velmar::sample_content();
  for (const std::string& key : content->keys()) {
    const auto data = content->get(key);
    ASSERT_TRUE(data.has_value()) << key;
    EXPECT_EQ(*data, read_bytes(k_sample / key.substr(1))) << key;
  }
  const auto bytes = content->get("/data/bytes.bin");
  ASSERT_TRUE(bytes.has_value());
  ASSERT_EQ(bytes->size(), 256u);
  for (int i = 0; i < 256; ++i) EXPECT_EQ((*bytes)[i], i);
}

TEST(SampleContent, LooksUpExactKeysOnly) {
  const auto content = velmar::sample_content();
  for (const char* key : {"index.html", "/INDEX.HTML", "/index.html/", "//index.html", "/docs",
                          "/docs/", "/docs/.gitkeep", "/index", "/", ""})
    EXPECT_FALSE(content->get(key).has_value()) << key;
}

TEST(SampleContent, ScriptHashesAreSharedOnesThenThePagesOwn) {
  const auto content = velmar::sample_content();
  const struct {
    const char* key;
    Strings hashes;
  } cases[] = {
      {"/index.html", {k_shared, k_index}},
      // The external script and the commented-out one are not hashed; the repeated one is
      // listed once.
      {"/docs/guide/page.html", {k_shared, k_page_module, k_page_inline}},
      {"/styles/site.css", {k_shared}},
      {"/missing.html", {k_shared}},
  };
  for (const auto& c : cases) EXPECT_EQ(content->script_hashes(c.key), c.hashes) << c.key;
}

TEST(Decompress, RejectsDamagedStreams) {
  std::vector<uint8_t> text(20000);
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<uint8_t>("velmar "[i % 7]);
  const std::vector<uint8_t> good = compress(text);

  ASSERT_GT(good.size(), 1u);
  const std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
  auto trailing = good;
  trailing.push_back(0);
  const std::vector<uint8_t> garbage = {'n', 'o', 't', ' ', 'b', 'r', 'o', 't', 'l', 'i'};

  EXPECT_EQ(velmar::embedded::decompress(good), text);
  EXPECT_FALSE(velmar::embedded::decompress(truncated).has_value());
  EXPECT_FALSE(velmar::embedded::decompress(trailing).has_value());
  EXPECT_FALSE(velmar::embedded::decompress({}).has_value());
  EXPECT_FALSE(velmar::embedded::decompress(garbage).has_value());
}

TEST(Decompress, EntryWhoseSizeDisagreesIsNotServed) {
  const std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
  const std::vector<uint8_t> stream = compress(text);
  const velmar::embedded::File files[] = {{"/a", stream, 5}, {"/b", stream, 6}};
  const auto content = velmar::embedded::make_content_set({files, {}, {}});
  EXPECT_EQ(content->get("/a"), text);
  EXPECT_FALSE(content->get("/b").has_value());
}

}  // namespace
