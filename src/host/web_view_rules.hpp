// Portable rules of the web view: its first address, the missing-engine texts, where a download
// lands, and what a permission prompt says.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "config/window_settings.hpp"

namespace velmar::host {

// The error that ends window creation when the web engine is not installed.
inline constexpr std::string_view kRuntimeMissingError =
    "Could not find the webview runtime, make sure it is installed";
inline constexpr std::string_view kRuntimeMissingTitle = "Error";

// The vendor's runtime download page named in the Windows dialog. The Windows build sets it
// (VELMAR_WINDOWS_RUNTIME_DOWNLOAD_URL); empty elsewhere.
extern const std::string_view kWindowsRuntimeDownloadUrl;

// The Windows task dialog's content, the hyperlink in the dialog's anchor syntax.
std::string windows_runtime_missing_text(std::string_view download_url);

// The same message on Linux, naming the engine actually used and where to get it.
std::string linux_runtime_missing_text();

// The address of the first navigation: the external or custom URL as written, the local content
// path under the local scheme's root; nothing for exactly "about:blank" (the engine stays on its
// blank page).
std::optional<std::string> first_navigation(const config::WebContentUrl& url);

// Where a download named `suggested` lands in `folder`: the name itself when nothing of that name
// exists, else "name (1).ext", "name (2).ext", ... so that no existing file is ever replaced.
// Only the last part of `suggested` counts; an empty, "." or ".." name becomes "download".
std::filesystem::path free_download_path(
    const std::filesystem::path& folder, std::string_view suggested,
    const std::function<bool(const std::filesystem::path&)>& taken);

enum class PermissionKind { Geolocation, Notifications, Camera, Microphone, CameraAndMicrophone };

// The question of the permission prompt, naming the site (its origin) and what it asks.
std::string permission_question(std::string_view site, PermissionKind kind);

}  // namespace velmar::host
