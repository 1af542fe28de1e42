// POSIX path arithmetic on strings, with the behaviour a web developer knows from the usual
// JavaScript path module. Nothing here touches the file system.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmar::host::groups {

bool is_absolute_path(std::string_view path);

// Collapses repeated "/", "." segments and ".." against the segment before it. A leading ".." of
// a relative path is kept; one above the root is dropped ("/../x" gives "/x"). A trailing "/" is
// kept. The empty path gives ".".
std::string normalize_path(std::string_view path);

// Joins the non-empty parts with "/" and normalizes the result; no part at all gives ".".
std::string join_paths(const std::vector<std::string>& parts);

// Works from the last part back until a part is absolute, prefixing `cwd` when none is; the
// result is normalized and has no trailing "/" (unless it is the root). Empty parts are skipped.
std::string resolve_paths(const std::vector<std::string>& parts, std::string_view cwd);

// The path without its last segment; trailing "/" are ignored. "a" gives ".", "/a" gives "/".
std::string dirname_of(std::string_view path);

// The last segment from its last "." on; "" when the segment has no ".", starts with its only
// "." (".bashrc") or is "..". Trailing "/" are ignored.
std::string extname_of(std::string_view path);

// The last segment, trailing "/" ignored. With `suffix`, that suffix is cut off when it is a
// proper suffix of the segment (never the whole segment).
std::string basename_of(std::string_view path, std::optional<std::string_view> suffix = {});

}  // namespace velmar::host::groups
