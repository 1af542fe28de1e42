/*
 * Builds the scripts injected into every document. render_template replaces "__TEMPLATE_<name>__"
 * placeholders with raw text or JSON.parse expressions and insists that each placeholder and each
 * value are matched. bridge_scripts renders the embedded templates from the options and nests the
 * rendered pattern and core parts into the main bundle. It then appends each group script in its
 * own function wrapper, in a fixed order.
 */
#include "host/bridge/page_scripts.hpp"

#include <set>
#include <utility>

#include "host/bridge/embedded_scripts.hpp"
#include "host/bridge/host_scripts.hpp"

namespace velmar::host {

namespace {

constexpr std::string_view kOpen = "__TEMPLATE_";
constexpr std::string_view kClose = "__";

// Invalid UTF-8 in strings becomes U+FFFD instead of making dump throw.
std::string dump_json(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

TemplateValue TemplateValue::raw_text(std::string name, std::string text) {
  return TemplateValue{std::move(name), true, std::move(text)};
}

TemplateValue TemplateValue::value(std::string name, const nlohmann::json& value) {
  return TemplateValue{std::move(name), false, dump_json(value)};
}

Result<std::string> render_template(std::string_view source,
                                    const std::vector<TemplateValue>& values) {
  std::string out;
  out.reserve(source.size());
  std::set<std::string_view> used;
  size_t pos = 0;
  while (true) {
    // The search runs over the source only; inserted text goes to `out` and is never scanned.
    size_t start = source.find(kOpen, pos);
    if (start == std::string_view::npos) break;
    size_t name_start = start + kOpen.size();
    // The name ends at the first "__" after the marker, so "__TEMPLATE_os_name__" gives "os_name",
    // and a name cannot contain "__".
    size_t end = source.find(kClose, name_start);
    if (end == std::string_view::npos) return make_error("unterminated template placeholder");
    std::string_view name = source.substr(name_start, end - name_start);
    const TemplateValue* match = nullptr;
    // There is no break, so with duplicate names the last value in the list is used.
    for (const auto& value : values) {
      if (value.name == name) match = &value;
    }
    if (!match) return make_error("no value for template placeholder " + std::string(name));
    // The view refers to the name inside `values`, which outlives this call.
    used.insert(match->name);
    out += source.substr(pos, start - pos);
    out += match->raw ? match->text : bridge::json_parse_expression(match->text);
    pos = end + kClose.size();
  }
  out += source.substr(pos);
  // A placeholder may appear several times, but each value must be used at least once.
  for (const auto& value : values) {
    if (!used.contains(value.name)) {
      return make_error("template has no placeholder " + value.name);
    }
  }
  return out;
}

std::string_view host_os_name() {
#if defined(_WIN32)
  return "windows";
#elif defined(__APPLE__)
  return "macos";
#else
  return "linux";
#endif
}

Result<std::string> render_invoke_transport(std::string_view invoke_key, std::string_view os_name) {
  return render_template(
      scripts::invoke_transport,
      {TemplateValue::raw_text("payload_encoder", std::string(scripts::payload_encoder)),
       TemplateValue::value("os_name", std::string(os_name)),
       TemplateValue::value("fetch_channel_data_command", std::string(bridge::kFetchCommand)),
       TemplateValue::value("invoke_key", std::string(invoke_key))});
}

Result<std::vector<PageScript>> bridge_scripts(const BridgeScriptOptions& options) {
  std::vector<PageScript> list;
  // The push order is the order in which pages run the scripts.
  list.push_back({std::string(scripts::global_setup)});

  auto transport = render_invoke_transport(options.invoke_key, options.os_name);
  if (!transport) return transport.error();
  list.push_back({std::move(*transport)});

  auto metadata =
      render_template(scripts::metadata,
                      {TemplateValue::raw_text("window_label", dump_json(options.window_label)),
                       TemplateValue::raw_text("webview_label", dump_json(options.webview_label))});
  if (!metadata) return metadata.error();
  list.push_back({std::move(*metadata)});

  // Pattern and core are rendered first and then inserted raw into the bundle; a failure in either
  // returns before the bundle is rendered.
  auto pattern = render_template(scripts::pattern,
                                 {TemplateValue::value("pattern", {{"pattern", "brownfield"}})});
  if (!pattern) return pattern.error();
  auto core = render_template(
      scripts::core, {TemplateValue::value("os_name", options.os_name),
                      TemplateValue::value("protocol_scheme", options.scheme_word),
                      TemplateValue::value("custom_scheme_urls", options.custom_scheme_urls)});
  if (!core) return core.error();
  auto bundle = render_template(
      scripts::main_bundle,
      {TemplateValue::raw_text("freeze_prototype", options.freeze_object_prototype
                                                       ? std::string(scripts::freeze_prototype)
                                                       : std::string()),
       TemplateValue::raw_text("pattern_part", std::move(*pattern)),
       TemplateValue::raw_text("forwarding_part", std::string(scripts::ipc_forward)),
       TemplateValue::raw_text("core_part", std::move(*core)),
       TemplateValue::raw_text("event_part", std::string(scripts::event_dispatcher))});
  if (!bundle) return bundle.error();
  list.push_back({std::move(*bundle)});

  for (const auto& script : options.group_scripts) {
    // The wrapper gives each group script its own function scope.
    list.push_back({"(function () { " + script + " })();"});
  }
  return list;
}

std::string_view event_group_script() {
  return scripts::event_group;
}
std::string_view window_group_script() {
  return scripts::drag_region;
}

}  // namespace velmar::host
