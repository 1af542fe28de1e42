// The compiled-in configuration record. Read-only once start-up has built it.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/window_settings.hpp"
#include "lib/url.hpp"

namespace velmar::config {

// A content security policy: one policy text, or directive name -> sources.
using ContentSecurityPolicy = std::variant<std::string, std::map<std::string, std::vector<std::string>>>;

// Stops the shell from adding its own sources to a served page's policy: for every directive
// (true), for none (false), or for the listed directives only.
using KeepPagePolicyUnchanged = std::variant<bool, std::vector<std::string>>;

// Where the application's own content comes from: a web address, or a local folder.
using ContentSource = std::variant<Url, std::filesystem::path>;

struct FixedRuntime {
  std::filesystem::path folder;
  friend bool operator==(const FixedRuntime&, const FixedRuntime&) = default;
};
struct DownloadBootstrapper {
  bool silent = true;
  friend bool operator==(const DownloadBootstrapper&, const DownloadBootstrapper&) = default;
};
// How the web engine gets onto a user's machine; only FixedRuntime matters at run time.
using WebEngineInstallMode = std::variant<DownloadBootstrapper, FixedRuntime>;

struct AppSettings {
  // Identity
  std::optional<std::string> product_name;
  std::optional<std::string> version;
  std::string identifier;

  // Application section
  std::vector<WindowSettings> windows;
  std::optional<ContentSecurityPolicy> content_security_policy;
  KeepPagePolicyUnchanged keep_page_policy_unchanged = false;
  std::optional<std::vector<std::pair<std::string, std::string>>> response_headers;
  bool freeze_object_prototype = false;

  // Build section
  ContentSource content_source = std::filesystem::path("../www");
  std::optional<Url> development_url;

  // Packaging section
  std::vector<std::string> icons;
  WebEngineInstallMode web_engine_install_mode = DownloadBootstrapper{};

  // Command-group settings: group name -> JSON value
  std::map<std::string, nlohmann::json> group_settings;

  friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

}  // namespace velmar::config
