// The bundle built once at start-up on the builder thread and moved into the shell.
#pragma once

#include <memory>
#include <string_view>

#include "config/app_settings.hpp"
#include "config/package_details.hpp"
#include "config/permission_table.hpp"
#include "default_icon.hpp"
#include "embedded_content.hpp"
#include "lib/result.hpp"

namespace velmar {

struct CompiledContext {
  config::AppSettings settings;
  config::PackageDetails package;
  IconRef default_window_icon;
  config::PermissionTable permissions;
  std::unique_ptr<ContentSet> content;
};

// Builds the context from the compiled-in values. Fails when a compiled-in text does not parse.
Result<CompiledContext> build_compiled_context();
// The same, with another dashboard address in place of the compiled-in one.
Result<CompiledContext> build_compiled_context(std::string_view dashboard_address);

}  // namespace velmar
