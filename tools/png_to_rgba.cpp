// Build-time generator: decodes the 32 x 32 window icon (PNG) into RGBA and writes a C++ source
// holding the pixels as a read-only array.
//
//   velmar_png_to_rgba <input.png> <output.cpp>
//
// Fails (exit code 1, nothing written) when the image does not decode, is not 32 x 32 or has a
// pixel that is not fully opaque.

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t k_size = 32;

int fail(const std::string& message) {
  std::fprintf(stderr, "png_to_rgba: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return fail("usage: png_to_rgba <input.png> <output.cpp>");
  const std::string input = argv[1];
  const std::filesystem::path output = argv[2];

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, input.c_str()))
    return fail(input + ": " + image.message);
  if (image.width != k_size || image.height != k_size) {
    const std::string size = std::to_string(image.width) + " x " + std::to_string(image.height);
    png_image_free(&image);
    return fail(input + ": the window icon must be 32 x 32 pixels, not " + size);
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
    return fail(input + ": " + image.message);

  for (size_t i = 0; i < rgba.size(); i += 4) {
    if (rgba[i + 3] != 255) {
      const size_t pixel = i / 4;
      return fail(input + ": pixel (" + std::to_string(pixel % k_size) + ", " +
                  std::to_string(pixel / k_size) + ") is not fully opaque (alpha " +
                  std::to_string(rgba[i + 3]) + ")");
    }
  }

  std::ostringstream out;
  out << "// Generated from " << std::filesystem::path(input).filename().string()
      << " by png_to_rgba. Do not edit.\n"
         "#include <cstdint>\n\n"
         "namespace velmar::detail {\n\n"
         "extern const uint8_t k_default_icon_rgba["
      << rgba.size()
      << "];\n"
         "const uint8_t k_default_icon_rgba["
      << rgba.size() << "] = {";
  for (size_t i = 0; i < rgba.size(); ++i) {
    if (i % 16 == 0) out << "\n   ";
    out << ' ' << static_cast<unsigned>(rgba[i]) << ',';
  }
  out << "\n};\n\n}  // namespace velmar::detail\n";

  const std::filesystem::path partial = output.string() + ".partial";
  {
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    file << out.str();
    if (!file.flush()) return fail("cannot write " + partial.string());
  }
  std::error_code error;
  std::filesystem::rename(partial, output, error);
  if (error) return fail("cannot write " + output.string() + ": " + error.message());
  return 0;
}
