/*
 * Checks the configuration that build_product_config assembles: app settings with a single window,
 * and the package details. The window address comes from dashboard_url by default or from the
 * argument given. It must parse as a Url; it becomes the window's url and is also copied into
 * development_url. An unparsable address turns the whole build into an error whose message quotes
 * the address.
 */
#include <gtest/gtest.h>

#include "config/product.hpp"

namespace velmar::config {
namespace {

TEST(ProductConfig, CompiledInValues) {
  auto built = build_product_config();
  ASSERT_TRUE(built.ok()) << built.error().message;
  const AppSettings& s = built->settings;
  EXPECT_EQ(s.product_name, "Velmar");
  EXPECT_EQ(s.version, "1.0.0");
  EXPECT_EQ(s.identifier, "com.velmar.app");
  ASSERT_EQ(s.windows.size(), 1u);

  const WindowSettings& window = s.windows[0];
  // Comparing against a default WindowSettings shows the product config sets only these four
  // fields; every other window field, label included, keeps its default.
  EXPECT_EQ(differing_fields(WindowSettings{}, window),
            (std::vector<std::string_view>{"url", "width", "height", "title"}));
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.title, "Velmar");
  EXPECT_EQ(window.width, 1200);
  EXPECT_EQ(window.height, 800);
  const auto* external = std::get_if<ExternalUrl>(&window.url);
  ASSERT_NE(external, nullptr);
  // The default address is dashboard_url parsed, and that same parsed value is also the
  // development url.
  EXPECT_EQ(external->url, Url::parse(dashboard_url()).value());
  ASSERT_TRUE(s.development_url.has_value());
  EXPECT_EQ(*s.development_url, external->url);

  EXPECT_FALSE(s.content_security_policy.has_value());
  EXPECT_EQ(s.keep_page_policy_unchanged, KeepPagePolicyUnchanged{false});
  EXPECT_FALSE(s.response_headers.has_value());
  EXPECT_FALSE(s.freeze_object_prototype);
  EXPECT_EQ(s.content_source, ContentSource{std::filesystem::path("../www")});
  EXPECT_EQ(s.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                               "icons/128x128@2x.png", "icons/icon.icns",
                                               "icons/icon.ico"}));
  // Only rules out the fixed-runtime alternative; which other alternative is held is not pinned
  // here.
  EXPECT_FALSE(std::holds_alternative<FixedRuntime>(s.web_engine_install_mode));
  EXPECT_TRUE(s.group_settings.empty());

  const PackageDetails& package = built->package;
  EXPECT_EQ(package.name, "Velmar");
  EXPECT_EQ(package.version, SemVer::parse("1.0.0").value());
  EXPECT_EQ(package.authors, "you");
  EXPECT_EQ(package.description, "A Halvo App");
  // The length check pins the exact text, so stray whitespace would fail.
  EXPECT_EQ(package.description.size(), 11u);
  EXPECT_EQ(package.package_name, "app");
}

TEST(ProductConfig, OtherParsableAddressesAreAccepted) {
  // An http address with a port and a path comes back unchanged from href, so the parsed url is
  // stored as given.
  auto http = build_product_config("http://localhost:8080/app/");
  ASSERT_TRUE(http.ok()) << http.error().message;
  const auto& window = http->settings.windows.at(0);
  ASSERT_TRUE(std::holds_alternative<ExternalUrl>(window.url));
  EXPECT_EQ(std::get<ExternalUrl>(window.url).url.href(), "http://localhost:8080/app/");
  EXPECT_EQ(*http->settings.development_url, std::get<ExternalUrl>(window.url).url);

  // An address with a custom scheme produces the CustomProtocolUrl alternative instead of
  // ExternalUrl.
  auto custom = build_product_config("halvo://localhost/");
  ASSERT_TRUE(custom.ok()) << custom.error().message;
  EXPECT_TRUE(std::holds_alternative<CustomProtocolUrl>(custom->settings.windows.at(0).url));
}

TEST(ProductConfig, UnparsableAddressIsAnErrorNamingIt) {
  // Cases cover an empty text, a bare word, a host without a scheme, a relative path, a host
  // containing a space and a port above 65535. Each must fail, and the message must contain the
  // address in quotes.
  for (const char* address : {"", "null", "dashboard.velmar.example", "/relative", "https://a b/",
                              "https://dashboard.velmar.example:70000/"}) {
    SCOPED_TRACE(address);
    auto built = build_product_config(address);
    ASSERT_FALSE(built.ok());
    EXPECT_NE(
        built.error().message.find(std::string("invalid dashboard address \"") + address + "\""),
        std::string::npos)
        << built.error().message;
  }
}

}  // namespace
}  // namespace velmar::config
