/*
 * Builds the four portable command groups. They share one ResourceTable between "image" and
 * "resources" and one AppListenerRegistry with "app", so ids agree across groups. PortableGroups
 * keeps its own references, so cleanup still works after the groups are handed off.
 * xdg_platform_folders supplies the POSIX directory resolver and the current directory from the
 * process.
 */
#include "host/groups/portable_groups.hpp"

#include <filesystem>
#include <system_error>
#include <utility>

#include "host/groups/image_group.hpp"
#include "host/groups/path_group.hpp"

namespace velmar::host::groups {

// Each pointer is checked because a default-constructed PortableGroups holds null pointers.
void PortableGroups::webview_closed(std::string_view webview_label) const {
  if (resource_table) resource_table->drop_owner(webview_label);
  if (app_listeners) app_listeners->drop_webview(webview_label);
}

PortableGroups make_portable_groups(const config::PackageDetails& package,
                                    const config::AppSettings& settings, PlatformFolders folders,
                                    ShellFacts facts) {
  PortableGroups out;
  // The shared state is created first, so each group captures the same instances.
  out.resource_table = std::make_shared<ResourceTable>();
  out.app_listeners = std::make_shared<AppListenerRegistry>();
  out.path = std::make_unique<PathGroup>(std::move(folders.resolve_directory),
                                         std::move(folders.current_dir));
  out.app = std::make_unique<AppGroup>(package, settings, std::move(facts), out.app_listeners);
  out.resources = std::make_unique<ResourcesGroup>(out.resource_table);
  out.image = std::make_unique<ImageGroup>(out.resource_table);
  return out;
}

#ifndef _WIN32
PlatformFolders xdg_platform_folders(const config::AppSettings& settings) {
  PlatformFolders folders;
  folders.resolve_directory =
      xdg_directory_resolver(DirectoryEnvironment::from_process(), settings.identifier);
  std::error_code ec;
  // If the current directory cannot be read, "/" is used, so "resolve" still gets an absolute
  // anchor.
  auto cwd = std::filesystem::current_path(ec);
  folders.current_dir = ec ? "/" : cwd.string();
  return folders;
}
#endif

}  // namespace velmar::host::groups
