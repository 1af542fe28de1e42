/*
 * Portable text and path rules for the web view, shared by every platform build. Two functions
 * build the messages shown when the web engine is missing. first_navigation turns a configured
 * content URL into the address to load, placing app paths under the local scheme's root.
 * free_download_path asks a caller-supplied `taken` predicate until it finds an unused name.
 * permission_question words a permission prompt.
 */
#include "host/web_view_rules.hpp"

#include "host/local_content.hpp"

#ifndef VELMAR_WINDOWS_RUNTIME_DOWNLOAD_URL
#define VELMAR_WINDOWS_RUNTIME_DOWNLOAD_URL ""
#endif

namespace velmar::host {

const std::string_view kWindowsRuntimeDownloadUrl = VELMAR_WINDOWS_RUNTIME_DOWNLOAD_URL;

std::string windows_runtime_missing_text(std::string_view download_url) {
  // The same address is used both as the link target and as its visible text.
  std::string url(download_url);
  return "Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it from "
         "<A href=\"" +
         url + "\">" + url +
         "</A>\n\nYou may have it installed on another user account, but it is not available "
         "for this one.\n";
}

std::string linux_runtime_missing_text() {
  return "Could not find the WebKitGTK web engine.\n\nMake sure it is installed: on Debian and "
         "Ubuntu, install the package libwebkit2gtk-4.1-0 (apt install libwebkit2gtk-4.1-0).\n\n"
         "Its helper programs WebKitWebProcess and WebKitNetworkProcess must be present.\n";
}

std::optional<std::string> first_navigation(const config::WebContentUrl& url) {
  std::string address;
  if (auto* external = std::get_if<config::ExternalUrl>(&url)) {
    address = external->url.href();
  } else if (auto* custom = std::get_if<config::CustomProtocolUrl>(&url)) {
    address = custom->url.href();
  } else {
    std::string path = std::get<config::AppPath>(url).path.generic_string();
    while (!path.empty() && path.front() == '/') path.erase(0, 1);
    address = std::string(kLocalRoot) + "/" + path;
  }
  // The comparison is on the full href text, so only an exact "about:blank" skips navigation.
  if (address == "about:blank") return std::nullopt;
  return address;
}

std::filesystem::path free_download_path(
    const std::filesystem::path& folder, std::string_view suggested,
    const std::function<bool(const std::filesystem::path&)>& taken) {
  std::string name(suggested);
  // Keeps only the part after the last "/" or "\", so "../x/report.pdf" gives "report.pdf".
  if (auto slash = name.find_last_of("/\\"); slash != std::string::npos) name.erase(0, slash + 1);
  if (name.empty() || name == "." || name == "..") name = "download";

  std::filesystem::path candidate = folder / name;
  if (!taken(candidate)) return candidate;

  // "archive.tar.gz" -> "archive (1).tar.gz"? Only the last extension is kept apart, as file
  // managers do; a leading dot (".profile") is part of the stem.
  std::string stem = name, extension;
  if (auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) {
    stem = name.substr(0, dot);
    extension = name.substr(dot);
  }
  // Counts up until `taken` says no, so the loop ends only when the predicate finds a free name.
  for (unsigned n = 1;; ++n) {
    candidate = folder / (stem + " (" + std::to_string(n) + ")" + extension);
    if (!taken(candidate)) return candidate;
  }
}

std::string permission_question(std::string_view site, PermissionKind kind) {
  std::string_view what;
  switch (kind) {
    case PermissionKind::Geolocation:
      what = "know your location";
      break;
    case PermissionKind::Notifications:
      what = "show notifications";
      break;
    case PermissionKind::Camera:
      what = "use your camera";
      break;
    case PermissionKind::Microphone:
      what = "use your microphone";
      break;
    case PermissionKind::CameraAndMicrophone:
      what = "use your camera and microphone";
      break;
  }
  // An empty site reads "This page wants to use your camera."
  return std::string(site.empty() ? std::string_view("This page") : site) + " wants to " +
         std::string(what) + ".";
}

}  // namespace velmar::host
