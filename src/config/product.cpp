/*
 * Builds this product's fixed configuration. The dashboard address comes from the build setting or
 * from the caller, and it becomes both the main window's first page and the development URL. The
 * identity, icon list and package details are filled from constants.
 */
#include "config/product.hpp"

#include "config/dashboard_url.hpp"

namespace velmar::config {
namespace {

// The shell's default description of a program that gives none.
constexpr std::string_view kDefaultDescription = "A Halvo App";

// Wraps Url::parse so that a failure names the address in its message, for example invalid
// dashboard address "x": followed by the parser's own text.
Result<Url> parse_dashboard(std::string_view address) {
  auto url = Url::parse(address);
  if (!url) {
    return make_error("invalid dashboard address \"" + std::string(address) +
                      "\": " + url.error().message);
  }
  return url;
}

}  // namespace

std::string_view dashboard_url() {
  return generated::kDashboardUrl;
}

Result<ProductConfig> build_product_config() {
  return build_product_config(dashboard_url());
}

Result<ProductConfig> build_product_config(std::string_view dashboard_address) {
  auto window_url = parse_dashboard(dashboard_address);
  if (!window_url) return window_url.error();
  // A second parse gives development_url its own Url, because window_url is moved into the window
  // below and cannot also supply this one.
  auto development_url = parse_dashboard(dashboard_address);
  if (!development_url) return development_url.error();
  auto version = SemVer::parse("1.0.0");
  if (!version) return version.error();

  WindowSettings window;
  window.label = "main";
  const std::string& scheme = window_url->scheme();
  // Only http and https count as external. Any other scheme, a custom one included, makes the
  // first page a CustomProtocolUrl.
  if (scheme == "http" || scheme == "https") {
    window.url = ExternalUrl{std::move(*window_url)};
  } else {
    window.url = CustomProtocolUrl{std::move(*window_url)};
  }
  window.title = "Velmar";
  window.width = 1200;
  window.height = 800;

  ProductConfig config;
  AppSettings& s = config.settings;
  s.product_name = "Velmar";
  s.version = "1.0.0";
  s.identifier = "com.velmar.app";
  s.windows.push_back(std::move(window));
  s.content_source = std::filesystem::path("../www");
  s.development_url = std::move(*development_url);
  s.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
             "icons/icon.ico"};
  s.web_engine_install_mode = DownloadBootstrapper{};

  config.package = PackageDetails{
      .name = "Velmar",
      .version = std::move(*version),
      .authors = "you",
      .description = std::string(kDefaultDescription),
      .package_name = "app",
  };
  return config;
}

}  // namespace velmar::config
