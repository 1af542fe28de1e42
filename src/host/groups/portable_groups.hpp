// The shell's portable built-in command groups: "path", "app", "resources" and "image".
// The shell registers each at its place in the registration order.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "config/app_settings.hpp"
#include "config/package_details.hpp"
#include "host/groups/app_group.hpp"
#include "host/groups/base_directories.hpp"
#include "host/groups/resource_table.hpp"
#include "lib/command_group.hpp"

namespace velmar::host::groups {

// What the platform supplies: where base directories are, and the folder that relative paths
// are resolved against.
struct PlatformFolders {
  DirectoryResolver resolve_directory;
  std::string current_dir;
};

struct PortableGroups {
  std::unique_ptr<CommandGroup> path;
  std::unique_ptr<CommandGroup> app;
  std::unique_ptr<CommandGroup> resources;
  std::unique_ptr<CommandGroup> image;
  // Shared state the shell keeps after registering the groups.
  std::shared_ptr<ResourceTable> resource_table;
  std::shared_ptr<AppListenerRegistry> app_listeners;

  // Drops the resources and app listeners of a web view that has gone. Safe to call after the
  // groups have been moved into the registry.
  void webview_closed(std::string_view webview_label) const;
};

PortableGroups make_portable_groups(const config::PackageDetails& package,
                                    const config::AppSettings& settings, PlatformFolders folders,
                                    ShellFacts facts = ShellFacts::of_this_build());

#ifndef _WIN32
// The XDG folders of this process's environment, joined with the settings' identifier where
// application-specific, and the process's current directory.
PlatformFolders xdg_platform_folders(const config::AppSettings& settings);
#endif

}  // namespace velmar::host::groups
