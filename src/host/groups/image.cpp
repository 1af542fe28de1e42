/*
 * Builds Image values from raw RGBA bytes, from PNG bytes or from a file, always ending with 8-bit
 * RGBA rows of exactly width * height * 4 bytes. load reads the file through read_regular_file and
 * hands the bytes to decode. decode checks the leading signature, lets libpng read the header,
 * enforces the size cap and then has libpng convert the pixels into a buffer sized from the
 * header. from_rgba only checks the byte count. PngImage ties libpng's png_image to a scope, so
 * every early return frees it.
 */
#include "host/groups/image.hpp"

#include <png.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <filesystem>
#endif

namespace velmar::host::groups {

namespace {

// Decoded images are held in memory whole: refuse what a page could not sensibly use
// (16384 x 16384 pixels is the most).
constexpr uint64_t k_max_decoded_bytes = uint64_t{1} << 30;

constexpr uint8_t k_png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Owns one libpng png_image: the version must be set before any read call, and the destructor
// frees it on every path. Copying is deleted because two copies would free the same image twice.
struct PngImage {
  png_image image{};
  PngImage() { image.version = PNG_IMAGE_VERSION; }
  ~PngImage() { png_image_free(&image); }
  PngImage(const PngImage&) = delete;
  PngImage& operator=(const PngImage&) = delete;
};

// Returns the whole content of the file at path, with every error message prefixed by that path.
// On POSIX the Closer closes the descriptor on every return after a successful open.
Result<Bytes> read_regular_file(const std::string& path) {
  const auto fail = [&](const std::string& why) {
    return make_error("Cannot read image file " + path + ": " + why);
  };
#ifndef _WIN32
  // O_NONBLOCK keeps a FIFO from blocking the open; the type check is made on what was opened.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return fail(std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
  Bytes out;
  // st_size is only a capacity hint: the loop reads until read returns 0, so the result holds
  // whatever was actually read.
  out.reserve(static_cast<size_t>(st.st_size));
  uint8_t buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      // A read interrupted by a signal is retried rather than reported.
      if (errno == EINTR) continue;
      return fail(std::strerror(errno));
    }
    if (n == 0) break;
    out.insert(out.end(), buffer, buffer + n);
  }
  return out;
#else
  // This branch checks the type by path before opening the file, then reads the whole stream.
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec) return fail(ec.message());
  if (!std::filesystem::is_regular_file(status)) return fail("not a regular file");
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot open the file");
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
#endif
}

}  // namespace

Result<Image> Image::from_rgba(Bytes rgba, uint32_t width, uint32_t height) {
  // Computed in 64 bits because 65536 x 65536 x 4 is 2^34 and would wrap in 32 bits. Example: 2 x
  // 3 needs 24 bytes.
  const uint64_t expected = uint64_t{width} * height * 4;
  if (rgba.size() != expected) {
    return make_error("The RGBA data holds " + std::to_string(rgba.size()) + " bytes, but a " +
                      std::to_string(width) + " x " + std::to_string(height) + " image needs " +
                      std::to_string(expected));
  }
  return Image(std::move(rgba), width, height);
}

Result<Image> Image::decode(std::span<const uint8_t> encoded) {
  if (encoded.size() < sizeof k_png_signature ||
      std::memcmp(encoded.data(), k_png_signature, sizeof k_png_signature) != 0)
    return make_error("Unsupported image format: only PNG images can be decoded");

  PngImage png;
  // Reads only the header; on failure libpng fills image.message, which is used as the reason.
  if (!png_image_begin_read_from_memory(&png.image, encoded.data(), encoded.size()))
    return make_error(std::string("Invalid PNG image: ") + png.image.message);

  const uint32_t width = png.image.width;
  const uint32_t height = png.image.height;
  const uint64_t size = uint64_t{width} * height * 4;
  // The cap is inclusive: 16384 x 16384 x 4 is exactly 2^30 and passes, while 16385 x 16384 fails.
  if (size > k_max_decoded_bytes)
    return make_error("The PNG image is too large: " + std::to_string(width) + " x " +
                      std::to_string(height) + " pixels need more than 1 GiB");

  // Asks libpng to convert any colour type or depth into 8-bit RGBA, so the buffer size computed
  // above matches. A row stride of width * 4 means no padding between rows.
  png.image.format = PNG_FORMAT_RGBA;
  Bytes rgba(static_cast<size_t>(size));
  if (!png_image_finish_read(&png.image, nullptr, rgba.data(), static_cast<png_int_32>(width * 4),
                             nullptr))
    return make_error(std::string("Invalid PNG image: ") + png.image.message);
  return Image(std::move(rgba), width, height);
}

Result<Image> Image::load(const std::string& path) {
  if (path.empty()) return make_error("The image path is empty");
  auto bytes = read_regular_file(path);
  if (!bytes) return bytes.error();
  auto image = decode(*bytes);
  // Read errors already name the path and are passed on as they are. Decode errors get the path
  // prepended here.
  if (!image) return make_error(path + ": " + image.error().message);
  return image;
}

}  // namespace velmar::host::groups
