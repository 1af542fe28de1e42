/*
 * Handles the "image" and "resources" commands against the shared ResourceTable. Each builder
 * reads its input either from a raw byte body plus headers or from a JSON object, then produces an
 * Image. handle stores that Image in the table under the requesting web view's label and answers
 * the new id. rgba and size look an image up by id under the same label. close removes one.
 */
#include "host/groups/image_group.hpp"

#include <charconv>

#include "host/groups/arguments.hpp"
#include "host/groups/image.hpp"

namespace velmar::host::groups {

namespace {

using json = nlohmann::json;

// Parses a header as a whole decimal number. from_chars rejects a sign or leading spaces and
// reports values above 4294967295 as out of range. The end check rejects trailing text such as
// "12px".
Result<uint32_t> u32_header(const HeaderList& headers, std::string_view name) {
  auto value = find_header(headers, name);
  if (!value) return make_error("Missing header \"" + std::string(name) + "\"");
  uint32_t out = 0;
  auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), out);
  if (ec != std::errc() || end != value->data() + value->size() || value->empty())
    return make_error("Header \"" + std::string(name) +
                      "\" must be a decimal number from 0 to 4294967295");
  return out;
}

Result<Image> new_image(const Invocation& invocation) {
  const BridgeRequest& request = invocation.request;
  // A raw body carries the pixels directly and takes the dimensions from headers. Since *raw is
  // const and from_rgba takes Bytes by value, the body is copied.
  if (const auto* raw = std::get_if<Bytes>(&request.body)) {
    auto width = u32_header(request.headers, "width");
    if (!width) return width.error();
    auto height = u32_header(request.headers, "height");
    if (!height) return height.error();
    return Image::from_rgba(*raw, *width, *height);
  }
  // Without a raw body, all three values come from the JSON object and the decoded bytes are moved
  // in.
  auto args = object_arguments(invocation);
  if (!args) return args.error();
  auto rgba = bytes_argument(*args, "rgba");
  if (!rgba) return rgba.error();
  auto width = u32_argument(*args, "width");
  if (!width) return width.error();
  auto height = u32_argument(*args, "height");
  if (!height) return height.error();
  return Image::from_rgba(std::move(*rgba), *width, *height);
}

Result<Image> image_from_bytes(const Invocation& invocation) {
  // A raw body is decoded in place through a span, without copying.
  if (const auto* raw = std::get_if<Bytes>(&invocation.request.body)) return Image::decode(*raw);
  auto args = object_arguments(invocation);
  if (!args) return args.error();
  auto bytes = bytes_argument(*args, "bytes");
  if (!bytes) return bytes.error();
  return Image::decode(*bytes);
}

Result<Image> image_from_path(const Invocation& invocation) {
  auto args = object_arguments(invocation);
  if (!args) return args.error();
  auto path = string_argument(*args, "path");
  if (!path) return path.error();
  return Image::load(*path);
}

// Looks the id up under the caller's web view label and returns a shared pointer to the stored
// image.
Result<std::shared_ptr<Image>> held_image(const Invocation& invocation,
                                          const ResourceTable& table) {
  auto args = object_arguments(invocation);
  if (!args) return args.error();
  auto rid = u32_argument(*args, "rid");
  if (!rid) return rid.error();
  return table.get<Image>(invocation.webview_label, *rid);
}

}  // namespace

bool ImageGroup::handle(Invocation& invocation) {
  const std::string& cmd = invocation.request.cmd;
  if (cmd == "rgba") {
    // The one raw answer: a copy of the pixels goes back as bytes.
    auto image = held_image(invocation, *table_);
    if (!image) {
      answer(invocation, image.error());
      return true;
    }
    // An exception thrown while sending the raw reply becomes an error answer instead of escaping
    // handle.
    try {
      invocation.reply(RawReply{(*image)->rgba()});
    } catch (const std::exception& e) {
      answer(invocation, make_error(std::string("rgba failed: ") + e.what()));
    }
    return true;
  }

  // make picks the builder. It stays null only for "size", which reads an existing image.
  // Returning false declines any command this group does not know.
  Result<Image> (*make)(const Invocation&) = nullptr;
  if (cmd == "new")
    make = new_image;
  else if (cmd == "from_bytes")
    make = image_from_bytes;
  else if (cmd == "from_path")
    make = image_from_path;
  else if (cmd != "size")
    return false;

  // A built image is moved into a shared_ptr owned by the table, and the answer is the id the
  // table assigns.
  answer_with(invocation, [&]() -> Result<json> {
    if (make) {
      auto image = make(invocation);
      if (!image) return image.error();
      return json(
          table_->add(invocation.webview_label, std::make_shared<Image>(std::move(*image))));
    }
    auto image = held_image(invocation, *table_);
    if (!image) return image.error();
    return json{{"width", (*image)->width()}, {"height", (*image)->height()}};
  });
  return true;
}

bool ResourcesGroup::handle(Invocation& invocation) {
  // Only "close" is taken. Its answer is null on success, or the table's error for an unknown id.
  if (invocation.request.cmd != "close") return false;
  answer_with(invocation, [&]() -> Result<json> {
    auto args = object_arguments(invocation);
    if (!args) return args.error();
    auto rid = u32_argument(*args, "rid");
    if (!rid) return rid.error();
    auto closed = table_->close(invocation.webview_label, *rid);
    if (!closed) return closed.error();
    return json(nullptr);
  });
  return true;
}

}  // namespace velmar::host::groups
