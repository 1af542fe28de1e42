/*
 * Resolves named base directories to absolute paths following the XDG layout: an XDG_* variable
 * when it holds an absolute path, else a fixed folder under the home directory, with user folders
 * such as music or desktop read from user-dirs.dirs. DirectoryEnvironment::from_process snapshots
 * HOME, the XDG variables, TMPDIR and the executable's folder once; resolve_xdg_directory reads
 * only that snapshot plus the user-dirs file, and xdg_directory_resolver binds both with the app
 * identifier into one callable. The k_names table maps each enum value to its name for parsing and
 * error texts.
 */
#include "host/groups/base_directories.hpp"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

#include "host/groups/path_ops.hpp"

namespace velmar::host::groups {

namespace {

// Index i holds the name of enum value i + 1; base_directory_name and parse_base_directory both
// rely on this order.
constexpr std::array<std::string_view, 23> k_names = {
    "Audio",    "Cache",        "Config",     "Data",   "LocalData", "Desktop",
    "Document", "Download",     "Executable", "Font",   "Home",      "Picture",
    "Public",   "Runtime",      "Template",   "Video",  "Resource",  "AppConfig",
    "AppData",  "AppLocalData", "AppCache",   "AppLog", "Temp",
};

// Lower-case words for error texts: "app local data".
std::string spoken_name(BaseDirectory directory) {
  std::string out;
  for (char c : base_directory_name(directory)) {
    if (c >= 'A' && c <= 'Z') {
      if (!out.empty()) out += ' ';
      out += static_cast<char>(c - 'A' + 'a');
    } else {
      out += c;
    }
  }
  return out;
}

// A path as returned to pages: normalized, without a trailing "/" unless it is the root.
std::string tidy(std::string_view path) {
  std::string out = normalize_path(path);
  // Example: "/tmp/" becomes "/tmp", while "/" stays as the root.
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

Result<std::string> home_of(const DirectoryEnvironment& env) {
  // A relative or empty home counts as unknown rather than being resolved against the working
  // directory.
  if (!is_absolute_path(env.home)) return make_error("The home directory is not known");
  return tidy(env.home);
}

// An XDG_* variable when it holds an absolute path, else `fallback` under the home directory.
Result<std::string> xdg_home(const DirectoryEnvironment& env, std::string_view var,
                             std::string_view fallback) {
  // A relative value is ignored as if unset: XDG_CACHE_HOME="cache" with home "/home/u" gives
  // "/home/u/.cache".
  if (auto it = env.vars.find(var); it != env.vars.end() && is_absolute_path(it->second))
    return tidy(it->second);
  auto home = home_of(env);
  if (!home) return home.error();
  return tidy(*home + "/" + std::string(fallback));
}

Result<std::string> user_dir(const DirectoryEnvironment& env, BaseDirectory directory,
                             std::string_view key) {
  auto home = home_of(env);
  if (!home) return home.error();
  auto config = xdg_home(env, "XDG_CONFIG_HOME", ".config");
  if (!config) return config.error();
  // user-dirs.dirs lives in the config directory, so XDG_CONFIG_HOME moves it too.
  const std::string file = *config + "/user-dirs.dirs";

  std::ifstream in(file, std::ios::binary);
  // A missing or unreadable file is not an error; the lookup falls through to the default below.
  if (in) {
    std::ostringstream text;
    text << in.rdbuf();
    auto entries = parse_user_dirs(text.str(), *home);
    if (auto it = entries.find(std::string(key)); it != entries.end()) return tidy(it->second);
  }
  // Only Desktop has a default folder; every other user folder fails when the file does not list
  // it.
  if (directory == BaseDirectory::Desktop) return tidy(*home + "/Desktop");
  return make_error("The " + spoken_name(directory) +
                    " directory is not configured: " + std::string(key) + " is not set in " + file);
}

Result<std::string> under(Result<std::string> base, std::string_view tail) {
  // Passes an earlier failure through unchanged, so a missing home reports its own error.
  if (!base) return base.error();
  return tidy(*base + "/" + std::string(tail));
}

}  // namespace

std::string_view base_directory_name(BaseDirectory directory) {
  // Enum values start at 1; value 0 wraps to a huge index and, like any value past the table,
  // gives "Unknown".
  const auto index = static_cast<size_t>(directory) - 1;
  return index < k_names.size() ? k_names[index] : std::string_view("Unknown");
}

Result<BaseDirectory> parse_base_directory(const nlohmann::json& value) {
  if (value.is_number_integer()) {
    const auto number = value.get<int64_t>();
    // Only 1 to 23, the table's size, are accepted; 0 or 24 fails as an unknown base directory.
    if (number >= 1 && number <= static_cast<int64_t>(k_names.size()))
      return static_cast<BaseDirectory>(number);
    return make_error("Unknown base directory " + std::to_string(number));
  }
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    for (size_t i = 0; i < k_names.size(); ++i) {
      std::string lower(k_names[i]);
      // Only the first letter is lowered, so "appLocalData" and "AppLocalData" match but
      // "applocaldata" does not.
      lower[0] = static_cast<char>(lower[0] - 'A' + 'a');
      if (text == k_names[i] || text == lower) return static_cast<BaseDirectory>(i + 1);
    }
    return make_error("Unknown base directory \"" + text + "\"");
  }
  return make_error("The base directory must be a number or a name");
}

// Reads NAME="value" lines, allowing leading blanks, # comments, backslash escapes and trailing
// blanks; any line that does not fit is skipped rather than failing. Example:
// XDG_MUSIC_DIR="$HOME/Music" with home "/home/u" maps XDG_MUSIC_DIR to "/home/u/Music".
std::map<std::string, std::string> parse_user_dirs(std::string_view text, std::string_view home) {
  std::map<std::string, std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // On the last line without a newline, pos lands past the end and the loop stops.
    pos = end + 1;

    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    const std::string_view name = line.substr(0, eq);
    std::string_view rest = line.substr(eq + 1);
    if (rest.empty() || rest.front() != '"') continue;
    rest.remove_prefix(1);

    std::string value;
    bool closed = false;
    size_t i = 0;
    for (; i < rest.size(); ++i) {
      // A backslash keeps the next character literally, so an escaped quote ends up in the value;
      // a lone backslash at the end is kept as is.
      if (rest[i] == '\\' && i + 1 < rest.size()) {
        value += rest[++i];
      } else if (rest[i] == '"') {
        closed = true;
        break;
      } else {
        value += rest[i];
      }
    }
    // An unterminated quote drops the line.
    if (!closed) continue;
    std::string_view after = rest.substr(i + 1);
    while (!after.empty() && (after.back() == ' ' || after.back() == '\t' || after.back() == '\r'))
      after.remove_suffix(1);
    // Anything but blanks or a carriage return after the closing quote drops the line.
    if (!after.empty()) continue;

    // Only "$HOME" itself or a "$HOME/" prefix is expanded, and substr(5) keeps the "/..." tail;
    // relative values and other variables are dropped.
    if (value == "$HOME" || value.starts_with("$HOME/")) {
      // A repeated name overwrites the earlier entry, so the last line wins.
      out[std::string(name)] = std::string(home) + value.substr(5);
    } else if (is_absolute_path(value)) {
      out[std::string(name)] = std::move(value);
    }
  }
  return out;
}

Result<std::string> resolve_xdg_directory(BaseDirectory directory, const DirectoryEnvironment& env,
                                          std::string_view identifier) {
  switch (directory) {
    case BaseDirectory::Audio:
      return user_dir(env, directory, "XDG_MUSIC_DIR");
    case BaseDirectory::Cache:
      return xdg_home(env, "XDG_CACHE_HOME", ".cache");
    case BaseDirectory::Config:
      return xdg_home(env, "XDG_CONFIG_HOME", ".config");
    case BaseDirectory::Data:
    case BaseDirectory::LocalData:
      // Data and LocalData resolve to the same folder, as do AppData and AppLocalData below.
      return xdg_home(env, "XDG_DATA_HOME", ".local/share");
    case BaseDirectory::Desktop:
      return user_dir(env, directory, "XDG_DESKTOP_DIR");
    case BaseDirectory::Document:
      return user_dir(env, directory, "XDG_DOCUMENTS_DIR");
    case BaseDirectory::Download:
      return user_dir(env, directory, "XDG_DOWNLOAD_DIR");
    case BaseDirectory::Executable:
      return xdg_home(env, "XDG_BIN_HOME", ".local/bin");
    case BaseDirectory::Font:
      // Example: XDG_DATA_HOME unset and home "/home/u" give "/home/u/.local/share/fonts".
      return under(xdg_home(env, "XDG_DATA_HOME", ".local/share"), "fonts");
    case BaseDirectory::Home:
      return home_of(env);
    case BaseDirectory::Picture:
      return user_dir(env, directory, "XDG_PICTURES_DIR");
    case BaseDirectory::Public:
      return user_dir(env, directory, "XDG_PUBLICSHARE_DIR");
    case BaseDirectory::Runtime:
      // Runtime has no home fallback; without an absolute XDG_RUNTIME_DIR it fails.
      if (auto it = env.vars.find("XDG_RUNTIME_DIR");
          it != env.vars.end() && is_absolute_path(it->second))
        return tidy(it->second);
      return make_error("The runtime directory is not available: XDG_RUNTIME_DIR is not set");
    case BaseDirectory::Template:
      return user_dir(env, directory, "XDG_TEMPLATES_DIR");
    case BaseDirectory::Video:
      return user_dir(env, directory, "XDG_VIDEOS_DIR");
    case BaseDirectory::Resource:
      // from_process fills resource_dir with the executable's folder.
      if (env.resource_dir && is_absolute_path(*env.resource_dir)) return tidy(*env.resource_dir);
      return make_error("The resource directory is not known");
    case BaseDirectory::AppConfig:
      return under(xdg_home(env, "XDG_CONFIG_HOME", ".config"), identifier);
    case BaseDirectory::AppData:
    case BaseDirectory::AppLocalData:
      return under(xdg_home(env, "XDG_DATA_HOME", ".local/share"), identifier);
    case BaseDirectory::AppCache:
      return under(xdg_home(env, "XDG_CACHE_HOME", ".cache"), identifier);
    case BaseDirectory::AppLog:
      // Example: identifier "ident", XDG_STATE_HOME unset and home "/home/u" give
      // "/home/u/.local/state/ident/logs".
      return under(xdg_home(env, "XDG_STATE_HOME", ".local/state"),
                   std::string(identifier) + "/logs");
    case BaseDirectory::Temp:
      if (auto it = env.vars.find("TMPDIR"); it != env.vars.end() && is_absolute_path(it->second))
        return tidy(it->second);
      // The "/tmp" fallback needs no home, so Temp resolves even when the home is unknown.
      return std::string("/tmp");
  }
  // Reached only for a value the switch does not list.
  return make_error("Unknown base directory");
}

DirectoryResolver xdg_directory_resolver(DirectoryEnvironment env, std::string identifier) {
  // The lambda owns copies of the environment and identifier, so the resolver stays usable after
  // the caller's values are gone.
  return [env = std::move(env), identifier = std::move(identifier)](BaseDirectory directory) {
    return resolve_xdg_directory(directory, env, identifier);
  };
}

#ifndef _WIN32
DirectoryEnvironment DirectoryEnvironment::from_process() {
  DirectoryEnvironment env;
  // An unset or empty HOME falls back to the password entry of the real user id; if neither is
  // found, home stays empty and home-based lookups fail.
  if (const char* home = std::getenv("HOME"); home && *home) {
    env.home = home;
  } else if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) {
    env.home = entry->pw_dir;
  }
  // Only these variables are captured; lookups of any other name find nothing in env.vars.
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                           "XDG_BIN_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
    if (const char* value = std::getenv(name)) env.vars.emplace(name, value);
  }
  std::error_code ec;
  // /proc/self/exe names the running executable on Linux; when it cannot be read, resource_dir
  // stays unset and Resource fails.
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) env.resource_dir = exe.parent_path().string();
  return env;
}
#endif

}  // namespace velmar::host::groups
