// The base directories a page can ask for by number or by name, and their resolution on
// systems that follow the XDG base directory and user directory conventions.
//
// Number  Name           Resolves to (XDG)
//  1      Audio          XDG_MUSIC_DIR from user-dirs.dirs
//  2      Cache          $XDG_CACHE_HOME, else ~/.cache
//  3      Config         $XDG_CONFIG_HOME, else ~/.config
//  4      Data           $XDG_DATA_HOME, else ~/.local/share
//  5      LocalData      the same as Data
//  6      Desktop        XDG_DESKTOP_DIR from user-dirs.dirs, else ~/Desktop
//  7      Document       XDG_DOCUMENTS_DIR
//  8      Download       XDG_DOWNLOAD_DIR
//  9      Executable     $XDG_BIN_HOME, else ~/.local/bin
// 10      Font           <Data>/fonts
// 11      Home           the home directory
// 12      Picture        XDG_PICTURES_DIR
// 13      Public         XDG_PUBLICSHARE_DIR
// 14      Runtime        $XDG_RUNTIME_DIR (no default: an error when unset)
// 15      Template       XDG_TEMPLATES_DIR
// 16      Video          XDG_VIDEOS_DIR
// 17      Resource       the application's resource folder (supplied by the platform)
// 18      AppConfig      <Config>/<identifier>
// 19      AppData        <Data>/<identifier>
// 20      AppLocalData   <LocalData>/<identifier>
// 21      AppCache       <Cache>/<identifier>
// 22      AppLog         $XDG_STATE_HOME (else ~/.local/state)/<identifier>/logs
// 23      Temp           $TMPDIR, else /tmp
//
// user-dirs.dirs is read from <Config>/user-dirs.dirs on every lookup. An XDG_* variable that
// is empty or not an absolute path is ignored, as the XDG conventions ask.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/result.hpp"

namespace velmar::host::groups {

enum class BaseDirectory {
  Audio = 1,
  Cache,
  Config,
  Data,
  LocalData,
  Desktop,
  Document,
  Download,
  Executable,
  Font,
  Home,
  Picture,
  Public,
  Runtime,
  Template,
  Video,
  Resource,
  AppConfig,
  AppData,
  AppLocalData,
  AppCache,
  AppLog,
  Temp,
};

// "AppLocalData" for BaseDirectory::AppLocalData.
std::string_view base_directory_name(BaseDirectory directory);

// Accepts the number (1 to 23) or the name, either as listed ("AppLocalData") or with a lower-case
// first letter ("appLocalData").
Result<BaseDirectory> parse_base_directory(const nlohmann::json& value);

// What the XDG resolution reads from the process: environment values, the home folder and the
// application's resource folder. Tests fill it by hand.
struct DirectoryEnvironment {
  std::string home;
  std::map<std::string, std::string, std::less<>> vars;  // XDG_CONFIG_HOME, TMPDIR, ...
  std::optional<std::string> resource_dir;

#ifndef _WIN32
  // From the running process: getenv, $HOME (else the password database), and the folder of
  // the executable as the resource folder.
  static DirectoryEnvironment from_process();
#endif
};

// The entries of a user-dirs.dirs text: NAME -> path, for lines NAME="value" whose value is
// "$HOME", "$HOME/..." or an absolute path (backslash escapes the next character). Comments,
// malformed lines and relative values are skipped; a later line wins.
std::map<std::string, std::string> parse_user_dirs(std::string_view text, std::string_view home);

// A base directory's path, or an error naming why this system has none. The XDG resolver below
// serves Linux; a Windows build supplies one over its known folders.
using DirectoryResolver = std::function<Result<std::string>(BaseDirectory)>;

Result<std::string> resolve_xdg_directory(BaseDirectory directory, const DirectoryEnvironment& env,
                                          std::string_view identifier);

DirectoryResolver xdg_directory_resolver(DirectoryEnvironment env, std::string identifier);

}  // namespace velmar::host::groups
