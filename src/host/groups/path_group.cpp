/*
 * Dispatches the "path" commands. The command name is checked against a fixed list first, so
 * unknown names are declined with false rather than answered with an error. For known names the
 * JSON object arguments are parsed and handed either to the path_ops string functions or to the
 * injected DirectoryResolver, and the result is wrapped as JSON. cwd_ anchors "resolve".
 */
#include "host/groups/path_group.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "host/groups/arguments.hpp"
#include "host/groups/path_ops.hpp"

namespace velmar::host::groups {

namespace {

using json = nlohmann::json;

// The directory is parsed before the optional tail is read, so a bad directory is reported first.
// Resolver errors, such as an unset runtime directory, are passed on unchanged.
Result<json> resolve_directory(const json& args, const DirectoryResolver& resolver) {
  auto it = args.find("directory");
  if (it == args.end()) return make_error("Missing argument \"directory\"");
  auto directory = parse_base_directory(*it);
  if (!directory) return directory.error();
  auto tail = optional_string_argument(args, "path");
  if (!tail) return tail.error();
  auto path = resolver(*directory);
  if (!path) return path.error();
  // With no tail or an empty tail, the resolver's path is returned untouched. Otherwise join
  // normalizes: "/h/.config" with "a/../b" gives "/h/.config/b".
  if (!*tail || (*tail)->empty()) return json(*path);
  return json(join_paths({*path, **tail}));
}

// Runs `fn` on the "path" argument.
template <class Fn>
Result<json> on_path(const json& args, Fn fn) {
  auto path = string_argument(args, "path");
  if (!path) return path.error();
  return json(fn(*path));
}

template <class Fn>
Result<json> on_paths(const json& args, Fn fn) {
  auto paths = string_list_argument(args, "paths");
  if (!paths) return paths.error();
  return json(fn(*paths));
}

}  // namespace

PathGroup::PathGroup(DirectoryResolver resolver, std::string cwd)
    : resolver_(std::move(resolver)), cwd_(std::move(cwd)) {}

bool PathGroup::handle(Invocation& invocation) {
  const std::string& cmd = invocation.request.cmd;
  static constexpr std::string_view k_commands[] = {
      "resolve_directory", "resolve", "normalize", "join",
      "dirname",           "extname", "basename",  "is_absolute"};
  // Declining here lets another group take the command. Everything past this point is always
  // answered.
  if (std::find(std::begin(k_commands), std::end(k_commands), cmd) == std::end(k_commands))
    return false;

  answer_with(invocation, [&]() -> Result<json> {
    auto args = object_arguments(invocation);
    if (!args) return args.error();
    const json& a = *args;
    if (cmd == "resolve_directory") return resolve_directory(a, resolver_);
    if (cmd == "resolve")
      return on_paths(a, [&](const auto& parts) { return resolve_paths(parts, cwd_); });
    if (cmd == "normalize")
      return on_path(a, [](const std::string& p) { return normalize_path(p); });
    if (cmd == "join") return on_paths(a, [](const auto& parts) { return join_paths(parts); });
    if (cmd == "dirname") return on_path(a, [](const std::string& p) { return dirname_of(p); });
    if (cmd == "extname") return on_path(a, [](const std::string& p) { return extname_of(p); });
    if (cmd == "is_absolute")
      return on_path(a, [](const std::string& p) { return is_absolute_path(p); });
    // basename
    auto ext = optional_string_argument(a, "ext");
    if (!ext) return ext.error();
    return on_path(a, [&](const std::string& p) { return basename_of(p, *ext); });
  });
  return true;
}

}  // namespace velmar::host::groups
