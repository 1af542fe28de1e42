// The default window icon and the committed icon files.

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "default_icon.hpp"

namespace {

// VELMAR_SOURCE_DIR comes from the build; every path below starts from this folder.
const std::string k_icons = std::string(VELMAR_SOURCE_DIR) + "/icons/";

// EXPECT_TRUE rather than ASSERT_TRUE, because gtest's fatal assertions only work in functions
// returning void; a missing file records a failure and yields an empty vector.
std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// PNG and icns store their numbers big-endian, while le32 and le16 read the little-endian fields
// of the ICO directory.
uint32_t be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint32_t le32(const uint8_t* p) {
  return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}
uint16_t le16(const uint8_t* p) {
  return uint16_t(p[1] << 8 | p[0]);
}

// color_type starts at -1 so that an unparsed header matches no PNG colour type.
struct PngHeader {
  uint32_t width = 0, height = 0;
  int bit_depth = 0, color_type = -1;
};

// The IHDR of a PNG stream, or a header of zeros when the bytes are not a PNG.
PngHeader png_header(const uint8_t* p, size_t size) {
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // 33 bytes hold the signature (8), chunk length (4), chunk type (4), IHDR data (13) and CRC (4);
  // IHDR must be the first chunk, so its type sits at 12, width at 16 and height at 20.
  if (size < 33 || std::memcmp(p, signature, 8) != 0 || std::memcmp(p + 12, "IHDR", 4) != 0)
    return {};
  return {be32(p + 16), be32(p + 20), p[24], p[25]};
}

// Decodes a PNG file into RGBA rows, top to bottom, with libpng's row-by-row reader.
std::vector<uint8_t> decode_rgba(const std::string& path, uint32_t& width, uint32_t& height) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return {};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<uint8_t> rgba;
  // libpng reports errors by longjmp back to this point; the structs are then freed and an empty
  // vector is returned.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return {};
  }
  png_init_io(png, file.get());
  png_read_info(png, info);
  // These transforms turn any PNG into 8-bit RGBA: palette and low-depth grey are expanded, 16-bit
  // channels are cut to 8, grey is copied into RGB, and an opaque 0xff alpha is added after the
  // colour where the image has none.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  // This must follow the transforms so that the row size reflects them: 32 pixels * 4 bytes = 128
  // bytes per row for the icon.
  png_read_update_info(png, info);
  width = png_get_image_width(png, info);
  height = png_get_image_height(png, info);
  const size_t row_bytes = png_get_rowbytes(png, info);
  rgba.resize(row_bytes * height);
  std::vector<png_bytep> rows(height);
  // Each row pointer aims into the single buffer of 128 * 32 = 4096 bytes, so png_read_image fills
  // the rows top to bottom.
  for (uint32_t y = 0; y < height; ++y) rows[y] = rgba.data() + y * row_bytes;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return rgba;
}

// The expected pixels are decoded from the committed 32x32.png at test time, so the built-in icon
// and the file cannot drift apart.
TEST(DefaultWindowIcon, IsTheDecoded32x32ArtworkByteForByte) {
  uint32_t width = 0, height = 0;
  const std::vector<uint8_t> expected = decode_rgba(k_icons + "32x32.png", width, height);
  ASSERT_EQ(width, 32u);
  ASSERT_EQ(height, 32u);
  ASSERT_EQ(expected.size(), 4096u);

  const velmar::IconRef icon = velmar::default_window_icon();
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  EXPECT_TRUE(std::equal(icon.rgba.begin(), icon.rgba.end(), expected.begin()));
  // Byte 3 of each 4-byte pixel is alpha, and all pixels must be fully opaque.
  for (size_t i = 3; i < icon.rgba.size(); i += 4)
    ASSERT_EQ(icon.rgba[i], 255) << "pixel " << i / 4;
}

TEST(DefaultWindowIcon, IsReferencedFromReadOnlyData) {
  const auto first = velmar::default_window_icon();
  const auto second = velmar::default_window_icon();
  // Equal addresses show that both calls refer to the same stored pixels.
  EXPECT_EQ(first.rgba.data(), second.rgba.data());

  std::ifstream maps("/proc/self/maps");
  if (!maps) GTEST_SKIP() << "no /proc/self/maps to check the mapping's permissions";
  const auto address = reinterpret_cast<uintptr_t>(first.rgba.data());
  std::string line;
  bool found = false;
  while (std::getline(maps, line)) {
    unsigned long long from = 0, to = 0;
    char perms[5] = {};
    // Each maps line begins with a start-end range in hex and a four-letter permission field such
    // as r-xp; lines of any other shape are skipped.
    if (std::sscanf(line.c_str(), "%llx-%llx %4s", &from, &to, perms) != 3) continue;
    // Only a mapping that covers every icon byte counts; its second permission letter is w when
    // the mapping is writable.
    if (address < from || address + first.rgba.size() > to) continue;
    found = true;
    EXPECT_EQ(perms[1], '-') << "icon bytes lie in a writable mapping: " << line;
  }
  EXPECT_TRUE(found);
}

// The icon file holds six PNG images, 32 x 32 first, each the committed PNG of that size,
// 8 bits per channel RGBA, listed as 32 bits per pixel, one plane, no palette.
TEST(IconFiles, IcoHoldsTheSixPngImagesInGroupOrder) {
  const std::vector<uint8_t> ico = read_bytes(k_icons + "icon.ico");
  ASSERT_GE(ico.size(), 6u);
  EXPECT_EQ(le16(&ico[0]), 0);  // reserved
  EXPECT_EQ(le16(&ico[2]), 1);  // icon, not cursor
  ASSERT_EQ(le16(&ico[4]), 6);
  ASSERT_GE(ico.size(), 6u + 6 * 16);

  const uint32_t sizes[6] = {32, 16, 24, 48, 64, 256};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE("image " + std::to_string(i));
    const uint8_t* entry = &ico[6 + 16 * i];
    const uint32_t size = sizes[i];
    // Width and height are single bytes, so 256 cannot be written and is stored as 0.
    EXPECT_EQ(entry[0], size == 256 ? 0 : size);  // width, 256 written as 0
    EXPECT_EQ(entry[1], size == 256 ? 0 : size);  // height
    EXPECT_EQ(entry[2], 0);                       // no palette
    EXPECT_EQ(le16(entry + 4), 1);                // planes
    EXPECT_EQ(le16(entry + 6), 32);               // bits per pixel
    const uint32_t length = le32(entry + 8), offset = le32(entry + 12);
    // Widened to 64 bits so that a corrupt offset plus length cannot wrap round and pass.
    ASSERT_LE(uint64_t(offset) + length, ico.size());

    const PngHeader header = png_header(&ico[offset], length);
    EXPECT_EQ(header.width, size);
    EXPECT_EQ(header.height, size);
    EXPECT_EQ(header.bit_depth, 8);
    EXPECT_EQ(header.color_type, PNG_COLOR_TYPE_RGBA);

    const std::string name = std::to_string(size) + "x" + std::to_string(size) + ".png";
    const std::vector<uint8_t> png = read_bytes(k_icons + "png/" + name);
    EXPECT_TRUE(
        std::equal(ico.begin() + offset, ico.begin() + offset + length, png.begin(), png.end()))
        << "icon.ico image differs from png/" << name;
  }
  // The group's first image is the window icon's source.
  const std::vector<uint8_t> first(ico.begin() + le32(&ico[6 + 12]),
                                   ico.begin() + le32(&ico[6 + 12]) + le32(&ico[6 + 8]));
  // Entry 0 stores its length at byte 14 and its offset at byte 18.
  EXPECT_EQ(first, read_bytes(k_icons + "32x32.png"));
}

TEST(IconFiles, PackagingFilesHaveTheirSizes) {
  // The @2x file must be 256 pixels square.
  const struct {
    const char* file;
    uint32_t size;
  } cases[] = {{"32x32.png", 32}, {"128x128.png", 128}, {"128x128@2x.png", 256}};
  for (const auto& c : cases) {
    const std::vector<uint8_t> png = read_bytes(k_icons + c.file);
    const PngHeader header = png_header(png.data(), png.size());
    EXPECT_EQ(header.width, c.size) << c.file;
    EXPECT_EQ(header.height, c.size) << c.file;
    EXPECT_EQ(header.bit_depth, 8) << c.file;
    EXPECT_EQ(header.color_type, PNG_COLOR_TYPE_RGBA) << c.file;
  }

  // icns: "icns", total length, then (type, length with its 8-byte header, data) to the end.
  const std::vector<uint8_t> icns = read_bytes(k_icons + "icon.icns");
  ASSERT_GE(icns.size(), 8u);
  EXPECT_EQ(std::string(icns.begin(), icns.begin() + 4), "icns");
  // The length in the icns header counts the whole file, including its own 8 bytes.
  ASSERT_EQ(be32(&icns[4]), icns.size());
  std::vector<uint32_t> widths;
  for (size_t pos = 8; pos < icns.size();) {
    ASSERT_LE(pos + 8, icns.size());
    const uint32_t length = be32(&icns[pos + 4]);
    // Each length includes its own 8-byte header; a length of 0 would never move pos and would
    // loop forever.
    ASSERT_GE(length, 8u);
    ASSERT_LE(pos + length, icns.size());
    // Chunk data that is not a PNG gives width 0, which the expected list never holds.
    const PngHeader header = png_header(&icns[pos + 8], length - 8);
    EXPECT_EQ(header.width, header.height);
    widths.push_back(header.width);
    pos += length;
  }
  EXPECT_EQ(widths, (std::vector<uint32_t>{16, 32, 64, 128, 256, 512, 1024}));
}

}  // namespace
