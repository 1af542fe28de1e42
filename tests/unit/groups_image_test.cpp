/*
 * These tests cover the image and resources groups, which share one ResourceTable. "new" builds an
 * image from RGBA bytes sent as JSON or as a raw body with size headers. "from_bytes" and
 * "from_path" decode PNG. "size" and "rgba" read an image by resource id, and the resources
 * group's "close" frees it. Ids are scoped to the web view that created them. Helpers encode real
 * PNGs with libpng and hand-build headers that claim any size.
 */
#include "host/groups/image_group.hpp"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "groups_support.hpp"
#include "host/groups/portable_groups.hpp"

namespace velmar::host::groups {
namespace {

using nlohmann::json;
using velmar::testing::run;
namespace fs = std::filesystem;

// Both groups hold the same table, so an id from image can be closed through resources, and
// table->size() shows what is still live.
struct Groups {
  std::shared_ptr<ResourceTable> table = std::make_shared<ResourceTable>();
  ImageGroup image{table};
  ResourcesGroup resources{table};
};

// A 3 x 2 image whose every byte differs, alpha included.
Bytes pattern() {
  // 3 * 2 pixels * 4 channels = 24 bytes valued i * 11 + 5. The last is 258, which wraps to 2 and
  // still differs from the rest.
  Bytes rgba(3 * 2 * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 11 + 5);
  return rgba;
}

// libpng's simplified writer is called twice. The first call, with a null buffer, reports the size
// needed; the second writes. A row stride of 0 means tightly packed rows.
Bytes encode_png(const Bytes& rgba, uint32_t width, uint32_t height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr));
  Bytes out(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr));
  // The second call stores the size actually written, which can be less than the first estimate.
  out.resize(size);
  return out;
}

// Bitwise CRC-32 as carried by PNG chunks. It starts from all ones. For each bit it shifts right
// and xors the constant only when the low bit was set; 0u - (crc & 1u) is either all ones or zero.
// The result is inverted at the end.
uint32_t crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xffffffffu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Chunk layout: a big-endian length of the data alone, then type and data, then a CRC over type
// plus data. That is why start is taken after the length is written.
void append_chunk(Bytes& png, const char* type, const Bytes& data) {
  const auto be32 = [&](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<uint8_t>(v >> shift));
  };
  be32(static_cast<uint32_t>(data.size()));
  const size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  be32(crc32(png.data() + start, png.size() - start));
}

// A well-formed PNG header announcing width x height, then the start of its pixel data.
Bytes png_claiming(uint32_t width, uint32_t height) {
  // Signature, then IHDR with the given size, then an IDAT far too small for real pixels, and no
  // IEND. Only the header can be read, so even png_claiming(2, 2) must fail as invalid.
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes ihdr;
  // Each dimension is written most significant byte first; for example, 16385 becomes 00 00 40 01.
  for (uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) ihdr.push_back(static_cast<uint8_t>(v >> shift));
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
  append_chunk(png, "IHDR", ihdr);
  append_chunk(png, "IDAT", Bytes{0x78, 0x9c, 0x03, 0x00});
  return png;
}

Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

json rid_args(const json& rid) {
  return json{{"rid", rid}};
}

// The JSON body is parsed from text so its numbers have the types the bridge produces. In the raw
// form, pixels come in the body and the size in headers, and "Width" in mixed case is still
// accepted.
TEST(ImageGroup, NewImageFromJsonOrRawBytes) {
  Groups g;
  // As the bridge parses it from the page's JSON text.
  const json args =
      json::parse(R"({"rgba": )" + json(pattern()).dump() + R"(, "width": 3, "height": 2})");
  const json rid = run(g.image, "new", args).value();
  ASSERT_TRUE(rid.is_number_unsigned());
  EXPECT_EQ(run(g.image, "size", rid_args(rid)).value(), (json{{"width", 3}, {"height", 2}}));
  EXPECT_EQ(run(g.image, "rgba", rid_args(rid)).raw(), pattern());

  const json raw_rid =
      run(g.image, "new", pattern(), "main", {{"Width", "2"}, {"height", "3"}}).value();
  EXPECT_NE(raw_rid, rid);
  EXPECT_EQ(run(g.image, "size", rid_args(raw_rid)).value(), (json{{"width", 2}, {"height", 3}}));
  EXPECT_EQ(run(g.image, "rgba", rid_args(raw_rid)).raw(), pattern());

  // An empty image is consistent, so it is taken.
  EXPECT_TRUE(run(g.image, "new", json{{"rgba", json::array()}, {"width", 0}, {"height", 7}})
                  .value()
                  .is_number());
}

// Every case must be refused. The byte check needs a wide product: 65536 * 65536 * 4 is
// 17179869184, which in 32 bits would wrap to 0 and match the empty array. Headers must be bare
// decimals, so "-2" and "3 " fail. A base64 string is not a byte array.
TEST(ImageGroup, NewImageErrors) {
  Groups g;
  struct Case {
    RequestBody body;
    HeaderList headers;
    std::string error;
  };
  const Case cases[] = {
      {json{{"rgba", pattern()}, {"width", 3}, {"height", 3}},
       {},
       "The RGBA data holds 24 bytes, but a 3 x 3 image needs 36"},
      {json{{"rgba", Bytes(23)}, {"width", 3}, {"height", 2}},
       {},
       "The RGBA data holds 23 bytes, but a 3 x 2 image needs 24"},
      // Sizes whose product overflows 32 bits must not wrap round to a match.
      {json{{"rgba", json::array()}, {"width", 65536}, {"height", 65536}},
       {},
       "The RGBA data holds 0 bytes, but a 65536 x 65536 image needs 17179869184"},
      {pattern(),
       {{"width", "3"}, {"height", "1"}},
       "The RGBA data holds 24 bytes, but a 3 x 1 image needs 12"},
      {pattern(), {{"width", "3"}}, "Missing header \"height\""},
      {pattern(),
       {{"width", "3"}, {"height", "-2"}},
       "Header \"height\" must be a decimal number from 0 to 4294967295"},
      {pattern(),
       {{"width", "3 "}, {"height", "2"}},
       "Header \"width\" must be a decimal number from 0 to 4294967295"},
      {json{{"rgba", {1, 2, 256, 4}}, {"width", 1}, {"height", 1}},
       {},
       "Argument \"rgba\" must be an array of byte values (0 to 255)"},
      {json{{"rgba", "AAAA"}, {"width", 1}, {"height", 1}},
       {},
       "Argument \"rgba\" must be an array of byte values (0 to 255)"},
      {json{{"rgba", {1, 2, 3, 4}}, {"height", 1}}, {}, "Missing argument \"width\""},
      {json{{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", -1}},
       {},
       "Argument \"height\" must be an integer from 0 to 4294967295"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(run(g.image, "new", c.body, "main", c.headers).error(), c.error);
  }
  // No failed call stored an image.
  EXPECT_EQ(g.table->size(), 0u);
}

// A raw PNG body and a JSON "bytes" array both decode to the original pixels, with the per-pixel
// alpha values unchanged.
TEST(ImageGroup, PngRoundTrip) {
  Groups g;
  const Bytes png = encode_png(pattern(), 3, 2);
  for (const RequestBody& body : {RequestBody(png), RequestBody(json{{"bytes", png}})}) {
    const json rid = run(g.image, "from_bytes", body).value();
    EXPECT_EQ(run(g.image, "size", rid_args(rid)).value(), (json{{"width", 3}, {"height", 2}}));
    EXPECT_EQ(run(g.image, "rgba", rid_args(rid)).raw(), pattern());
  }
}

// The icon is read from the source tree. Both routes must yield the same 16 * 16 * 4 bytes.
TEST(ImageGroup, FromPathReadsTheSameImageAsFromBytes) {
  Groups g;
  const fs::path icon = fs::path(VELMAR_SOURCE_DIR) / "icons/png/16x16.png";
  const json by_path = run(g.image, "from_path", json{{"path", icon.string()}}).value();
  const json by_bytes = run(g.image, "from_bytes", read_file(icon)).value();
  EXPECT_EQ(run(g.image, "size", rid_args(by_path)).value(), (json{{"width", 16}, {"height", 16}}));
  const Bytes pixels = run(g.image, "rgba", rid_args(by_path)).raw();
  EXPECT_EQ(pixels.size(), 16u * 16 * 4);
  EXPECT_EQ(pixels, run(g.image, "rgba", rid_args(by_bytes)).raw());
}

// The directory name includes the test run's random seed. It is emptied first so leftovers from an
// earlier run do not change the results.
TEST(ImageGroup, DecodingErrors) {
  const fs::path dir =
      fs::temp_directory_path() /
      ("velmar-images-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const Bytes png = encode_png(pattern(), 3, 2);
  // The first half of a valid PNG keeps the signature, so it is taken for PNG and fails later,
  // while decoding.
  const Bytes truncated(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
  std::ofstream(dir / "text.png") << "hello";
  std::ofstream(dir / "cut.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(truncated.data()), static_cast<long>(truncated.size()));
  ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);  // must be refused, not waited on

  Groups g;
  const std::string not_png = "Unsupported image format: only PNG images can be decoded";
  // A wrong signature and an empty body both give the unsupported-format message. A string in
  // "bytes" is an argument error, found before any decoding.
  EXPECT_EQ(run(g.image, "from_bytes", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0}).error(),
            not_png);
  EXPECT_EQ(run(g.image, "from_bytes", Bytes{}).error(), not_png);
  EXPECT_EQ(run(g.image, "from_bytes", json{{"bytes", "iVBOR"}}).error(),
            "Argument \"bytes\" must be an array of byte values (0 to 255)");
  EXPECT_TRUE(run(g.image, "from_bytes", truncated).error().starts_with("Invalid PNG image: "));
  // The size a header announces is checked before any pixel memory is taken.
  EXPECT_EQ(run(g.image, "from_bytes", png_claiming(1000000, 1000000)).error(),
            "The PNG image is too large: 1000000 x 1000000 pixels need more than 1 GiB");
  // The limit sits at 1 GiB of RGBA: 16384 * 16384 * 4 = 1073741824 bytes exactly, while 16384 *
  // 16385 * 4 = 1073807360 is just over.
  EXPECT_EQ(run(g.image, "from_bytes", png_claiming(16384, 16385)).error(),
            "The PNG image is too large: 16384 x 16385 pixels need more than 1 GiB");
  // A small claimed size passes the limit and then fails on the truncated pixel data.
  EXPECT_TRUE(
      run(g.image, "from_bytes", png_claiming(2, 2)).error().starts_with("Invalid PNG image: "));

  // from_path has two error shapes. A read failure says "Cannot read image file <path>: <reason>";
  // a decoding failure is the decoder's message prefixed with "<path>: ".
  const auto from_path = [&](const fs::path& path) {
    return run(g.image, "from_path", json{{"path", path.string()}}).error();
  };
  // A directory and a FIFO get the same "not a regular file" reason. A missing file carries the
  // system's message.
  EXPECT_EQ(from_path(dir), "Cannot read image file " + dir.string() + ": not a regular file");
  EXPECT_EQ(from_path(dir / "pipe.png"),
            "Cannot read image file " + (dir / "pipe.png").string() + ": not a regular file");
  EXPECT_EQ(
      from_path(dir / "missing.png"),
      "Cannot read image file " + (dir / "missing.png").string() + ": No such file or directory");
  EXPECT_EQ(from_path(dir / "text.png"), (dir / "text.png").string() + ": " + not_png);
  EXPECT_TRUE(
      from_path(dir / "cut.png").starts_with((dir / "cut.png").string() + ": Invalid PNG image: "));
  // An empty path and an absent path argument are reported differently.
  EXPECT_EQ(run(g.image, "from_path", json{{"path", ""}}).error(), "The image path is empty");
  EXPECT_EQ(run(g.image, "from_path", json::object()).error(), "Missing argument \"path\"");
  // Every failure left the shared table empty; the directory is then removed.
  EXPECT_EQ(g.table->size(), 0u);
  fs::remove_all(dir);
}

// Reads and closes are checked per web view. "other" gets the same unknown-id message for this
// image as for an id that was closed. The first close succeeds and a second one fails. After the
// close both reads fail. A rid given as a string is an argument error.
TEST(ImageGroup, ResourceIdLifecycle) {
  Groups g;
  const json rid =
      run(g.image, "new", json{{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}}).value();
  const std::string unknown = "Unknown resource id " + rid.dump();

  // Another web view neither sees nor closes it.
  EXPECT_EQ(run(g.image, "size", rid_args(rid), "other").error(), unknown);
  EXPECT_EQ(run(g.resources, "close", rid_args(rid), "other").error(), unknown);

  EXPECT_EQ(run(g.resources, "close", rid_args(rid)).value(), nullptr);
  EXPECT_EQ(run(g.resources, "close", rid_args(rid)).error(), unknown);
  EXPECT_EQ(run(g.image, "rgba", rid_args(rid)).error(), unknown);
  EXPECT_EQ(run(g.image, "size", rid_args(rid)).error(), unknown);
  EXPECT_EQ(run(g.resources, "close", json::object()).error(), "Missing argument \"rid\"");
  EXPECT_EQ(run(g.image, "rgba", rid_args("1")).error(),
            "Argument \"rid\" must be an integer from 0 to 4294967295");

  // A later image gets a fresh id.
  const json next =
      run(g.image, "new", json{{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}}).value();
  // A new image does not reuse the closed id.
  EXPECT_NE(next, rid);
}

TEST(ImageGroup, ResourcesGoWithTheirWebView) {
  // The groups are made with an empty package, empty settings and default folders, which is enough
  // for the image and resources groups.
  auto groups = make_portable_groups({}, {}, PlatformFolders{});
  const json args{{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}};
  const json mine = run(*groups.image, "new", args, "main").value();
  const json theirs = run(*groups.image, "new", args, "other").value();
  // Closing "other" drops only its image, leaving one entry, and the image of "main" can still be
  // closed.
  groups.webview_closed("other");
  EXPECT_EQ(groups.resource_table->size(), 1u);
  EXPECT_EQ(run(*groups.image, "size", rid_args(theirs), "other").error(),
            "Unknown resource id " + theirs.dump());
  EXPECT_EQ(run(*groups.resources, "close", rid_args(mine), "main").value(), nullptr);
}

// The image group does not serve "close", which only resources answers. Resources serves none of
// "new", "close_all" or the wrong-case "Close".
TEST(ImageGroup, DeclinesCommandsThatAreNotServed) {
  Groups g;
  for (const char* cmd : {"close", "from_file", "encode", ""}) {
    auto out = run(g.image, cmd, json::object());
    EXPECT_FALSE(out.handled) << cmd;
    EXPECT_FALSE(out.reply.has_value()) << cmd;
  }
  for (const char* cmd : {"new", "close_all", "Close"}) {
    auto out = run(g.resources, cmd, json::object());
    EXPECT_FALSE(out.handled) << cmd;
    EXPECT_FALSE(out.reply.has_value()) << cmd;
  }
}

}  // namespace
}  // namespace velmar::host::groups
