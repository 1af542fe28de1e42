// This product's compiled-in values.
#pragma once

#include <string_view>

#include "config/app_settings.hpp"
#include "config/package_details.hpp"
#include "lib/result.hpp"

namespace velmar::config {

struct ProductConfig {
  AppSettings settings;
  PackageDetails package;
};

// The dashboard address this build was configured with (the VELMAR_DASHBOARD_URL build setting).
std::string_view dashboard_url();

// Builds the complete record. Parses both copies of the dashboard address and the version text;
// a parse failure is an error. build_product_config() uses dashboard_url().
Result<ProductConfig> build_product_config();
Result<ProductConfig> build_product_config(std::string_view dashboard_address);

}  // namespace velmar::config
