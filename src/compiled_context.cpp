/*
 * Turns this product's compiled-in record into the start-up bundle. Both entry points build a
 * ProductConfig and hand it to assemble, which passes on any parse error and otherwise moves
 * settings and package in beside the icon, permission table and content.
 */
#include "compiled_context.hpp"

#include "config/product.hpp"

namespace velmar {

namespace {

Result<CompiledContext> assemble(Result<config::ProductConfig> product) {
  // The error returns before any field is built, so the icon, permission table and content are
  // made only for a record that parsed.
  if (!product) return product.error();
  return CompiledContext{
      .settings = std::move(product->settings),
      .package = std::move(product->package),
      .default_window_icon = default_window_icon(),
      .permissions = config::build_permission_table(),
      .content = embedded_content(),
  };
}

}  // namespace

Result<CompiledContext> build_compiled_context() {
  return assemble(config::build_product_config());
}

Result<CompiledContext> build_compiled_context(std::string_view dashboard_address) {
  return assemble(config::build_product_config(dashboard_address));
}

}  // namespace velmar
