/*
 * Performs path arithmetic purely on strings. split_segments drops empty pieces, so repeated
 * slashes vanish, and absoluteness is tracked separately by the caller. normalize_path is the
 * core: join_paths and resolve_paths build one string and normalize it. dirname_of, extname_of and
 * basename_of work on the last segment after stripping trailing slashes.
 */
#include "host/groups/path_ops.hpp"

namespace velmar::host::groups {

namespace {

// "/a//b/" gives ["a", "b"], because a leading or repeated "/" yields no segment.
std::vector<std::string_view> split_segments(std::string_view path) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    if (j > i) out.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// The path with its trailing "/" removed; a path of only "/" gives "/".
std::string_view strip_trailing_slashes(std::string_view path) {
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  return path.substr(0, end);
}

// "a/b/" gives "b", and "/" gives the empty view.
std::string_view last_segment(std::string_view path) {
  std::string_view stripped = strip_trailing_slashes(path);
  if (stripped == "/") return {};
  size_t slash = stripped.rfind('/');
  return slash == std::string_view::npos ? stripped : stripped.substr(slash + 1);
}

}  // namespace

bool is_absolute_path(std::string_view path) {
  return !path.empty() && path.front() == '/';
}

std::string normalize_path(std::string_view path) {
  if (path.empty()) return ".";
  const bool absolute = is_absolute_path(path);
  const bool trailing = path.back() == '/';

  std::vector<std::string_view> kept;
  for (std::string_view segment : split_segments(path)) {
    if (segment == ".") continue;
    if (segment == "..") {
      // A ".." removes the previous name, but not a kept "..", so "../../x" stays. In an absolute
      // path a surplus ".." is dropped.
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(segment);
      }
      continue;
    }
    kept.push_back(segment);
  }

  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  // Everything cancelled gives ".": "a/.." gives ".", and "a/../" gives "./".
  if (out.empty()) out.push_back('.');
  // For the root the output already ends in "/", so no second slash is added.
  if (trailing && out.back() != '/') out += '/';
  return out;
}

std::string join_paths(const std::vector<std::string>& parts) {
  std::string joined;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalize_path(joined);
}

std::string resolve_paths(const std::vector<std::string>& parts, std::string_view cwd) {
  std::string resolved;
  bool absolute = false;
  // Walks the parts backwards and stops at the first absolute one. ["a", "/b", "c"] gives "/b/c";
  // with cwd "/w", ["x", "y/"] gives "/w/x/y".
  for (auto it = parts.rbegin(); it != parts.rend() && !absolute; ++it) {
    if (it->empty()) continue;
    resolved = resolved.empty() ? *it : *it + "/" + resolved;
    absolute = is_absolute_path(*it);
  }
  if (!absolute) resolved = resolved.empty() ? std::string(cwd) : std::string(cwd) + "/" + resolved;
  std::string out = normalize_path(resolved);
  // normalize_path keeps a trailing "/", which resolve must drop, except for "/" itself.
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::string dirname_of(std::string_view path) {
  std::string_view stripped = strip_trailing_slashes(path);
  size_t slash = stripped.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // The parent's trailing slashes are stripped too: "/a//b" gives "/a", while "/a" leaves an empty
  // parent and gives "/".
  std::string_view parent = strip_trailing_slashes(stripped.substr(0, slash));
  return parent.empty() ? "/" : std::string(parent);
}

std::string extname_of(std::string_view path) {
  std::string_view name = last_segment(path);
  size_t dot = name.rfind('.');
  // "x.tar.gz" gives ".gz", "a." gives "." and ".bashrc" gives "". ".." is excluded explicitly
  // because its last dot is not at index 0.
  if (dot == std::string_view::npos || dot == 0 || name == "..") return "";
  return std::string(name.substr(dot));
}

std::string basename_of(std::string_view path, std::optional<std::string_view> suffix) {
  std::string_view name = last_segment(path);
  // The size check keeps a segment equal to the suffix: basename "/x/.js" with ".js" stays ".js".
  if (suffix && !suffix->empty() && suffix->size() < name.size() && name.ends_with(*suffix))
    name.remove_suffix(suffix->size());
  return std::string(name);
}

}  // namespace velmar::host::groups
