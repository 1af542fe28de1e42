// The arguments pages pass to the portable command groups ("path", "app", "resources", "image"):
// JSON objects, or raw bytes for an image. Also checks the path arithmetic and the image decoder
// on what the page sent.
// Input: "group|command" on the first line, then the body: JSON when it parses, raw bytes else.
#include <optional>
#include <string>

#include "fuzz_support.hpp"
#include "host/groups/image.hpp"
#include "host/groups/path_ops.hpp"
#include "host/groups/portable_groups.hpp"

using namespace velmar;
using namespace velmar::host;
using namespace velmar::host::groups;
using nlohmann::json;

namespace {

// For any string, normalizing must give nonempty, idempotent text with the same absoluteness;
// joining the single part equals that, except that an empty part joins to "."; resolving against
// "/home/user" must give an absolute, already normal path.
void check_path(const std::string& p) {
  const std::string normal = normalize_path(p);
  FUZZ_CHECK(!normal.empty());
  FUZZ_CHECK(normalize_path(normal) == normal);
  FUZZ_CHECK(is_absolute_path(normal) == is_absolute_path(p));
  FUZZ_CHECK(join_paths({p}) == (p.empty() ? "." : normal));
  const std::string resolved = resolve_paths({p}, "/home/user");
  FUZZ_CHECK(resolved.starts_with('/') && normalize_path(resolved) == resolved);
  const std::string base = basename_of(p);
  FUZZ_CHECK(base.find('/') == std::string::npos);
  const std::string ext = extname_of(p);
  FUZZ_CHECK(base.ends_with(ext));
  FUZZ_CHECK(ext.empty() || ext.starts_with('.'));
  if (!base.empty()) {
    // The second half of the basename: for "report.txt" (10 characters) it is "t.txt", and cutting
    // it must leave "repor".
    const std::string suffix = base.substr(base.size() / 2);
    const std::string cut = basename_of(p, suffix);
    // Stripping the suffix either leaves the basename untouched or removes exactly that suffix.
    FUZZ_CHECK(cut + (cut == base ? "" : suffix) == base);
  }
}

// A decoded image has nonzero sides and four bytes per pixel, counted in 64 bits so the product
// cannot wrap: a 2 x 3 image needs 24 bytes.
void check_image(std::span<const uint8_t> bytes) {
  const Result<Image> image = Image::decode(bytes);
  if (!image) return;
  FUZZ_CHECK(image->width() > 0 && image->height() > 0);
  FUZZ_CHECK(image->rgba().size() == uint64_t{image->width()} * image->height() * 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz::as_text(data, size);
  const std::string_view first = fuzz::take_line(text);
  const size_t bar = first.find('|');
  const std::string group_name(first.substr(0, bar));
  // Without a bar, the whole line is the group name and the command is empty.
  const std::string command(bar == std::string_view::npos ? "" : first.substr(bar + 1));

  RequestBody body;
  // Non-throwing parse: invalid JSON yields a discarded value, and the body is then sent as raw
  // bytes.
  json args = json::parse(text, nullptr, false);
  const Bytes raw(text.begin(), text.end());
  if (args.is_discarded()) {
    body = raw;
    if (group_name == "image") check_image(raw);
  } else {
    if (args.is_object()) {
      // Only string values of these keys, and the strings inside "paths", are checked as paths.
      for (const char* key : {"path", "ext"}) {
        if (auto it = args.find(key); it != args.end() && it->is_string()) check_path(*it);
      }
      if (auto it = args.find("paths"); it != args.end() && it->is_array()) {
        for (const auto& part : *it) {
          if (part.is_string()) check_path(part);
        }
      }
    }
    body = std::move(args);
  }

  // Fixed folders keep the groups off the real system: every base directory resolves to
  // /home/user/.local/share and the home folder is /home/user.
  PlatformFolders folders{
      [](BaseDirectory) -> Result<std::string> { return std::string("/home/user/.local/share"); },
      "/home/user"};
  PortableGroups groups = make_portable_groups({}, {}, std::move(folders), ShellFacts{"1.0.0", {}});
  CommandGroup* group = group_name == "path"        ? groups.path.get()
                        : group_name == "app"       ? groups.app.get()
                        : group_name == "resources" ? groups.resources.get()
                        : group_name == "image"     ? groups.image.get()
                                                    : nullptr;
  // Group names other than the four listed end the run before any invocation.
  if (!group || command == "from_path") return 0;  // no file system reads here

  int replies = 0;
  std::optional<BridgeReply> reply;
  Invocation invocation;
  invocation.request.cmd = command;
  invocation.request.body = std::move(body);
  invocation.webview_label = "main";
  invocation.window_label = "main";
  invocation.reply = Replier([&](BridgeReply r) {
    ++replies;
    reply = std::move(r);
  });
  const bool handled = group->handle(invocation);
  // A handled command must reply exactly once; an unhandled one must not reply at all.
  FUZZ_CHECK(replies == (handled ? 1 : 0));
  if (reply) {
    if (const auto* ok = std::get_if<JsonReply>(&*reply)) {
      // A success is JSON text.
      FUZZ_CHECK(!json::parse(ok->json, nullptr, false).is_discarded());
    }
  }
  // Tells the groups that "main" closed, so whatever the command set up for that web view is
  // released in each run.
  groups.webview_closed("main");
  return 0;
}
