// The scripts every document of a web view receives before its own, in order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/result.hpp"

namespace velmar::host {

struct PageScript {
  std::string source;
  bool main_frame_only = false;  // kept with the list; the host passes no frame restriction
};

// A named placeholder "__TEMPLATE_<name>__" of a script template. A raw value replaces it by its
// text unchanged; a JSON value by "JSON.parse('<JSON text, backslashes and quotes escaped>')".
struct TemplateValue {
  std::string name;
  bool raw = false;
  std::string text;  // raw text, or the JSON text of the value

  static TemplateValue raw_text(std::string name, std::string text);
  static TemplateValue value(std::string name, const nlohmann::json& value);
};

// Fills every placeholder of the template in one pass (inserted text is never searched again).
// Fails on a placeholder without a value, and on a value whose placeholder does not occur.
Result<std::string> render_template(std::string_view source,
                                    const std::vector<TemplateValue>& values);

// "windows", "macos" or "linux": the operating system this build runs on.
std::string_view host_os_name();

struct BridgeScriptOptions {
  std::string invoke_key;
  std::string window_label = "main";
  std::string webview_label = "main";
  bool freeze_object_prototype = false;
  std::string os_name = std::string(host_os_name());
  // "http", or "https" when the web view uses the https scheme.
  std::string scheme_word = "http";
  // true: request and file addresses are "<protocol>://localhost/<path>" (engines that register
  // their own schemes); false: "<scheme word>://<protocol>.localhost/<path>".
  bool custom_scheme_urls = true;
  // The scripts of the registered command groups that have one, in registration order.
  std::vector<std::string> group_scripts;
};

// The invoke transport with its key; rendered once per run.
Result<std::string> render_invoke_transport(std::string_view invoke_key, std::string_view os_name);

// Global set-up, invoke transport, metadata, main bundle, then each group script wrapped as
// "(function () { <script> })();".
Result<std::vector<PageScript>> bridge_scripts(const BridgeScriptOptions& options);

// The page scripts of the "event" and "window" command groups.
std::string_view event_group_script();
std::string_view window_group_script();

}  // namespace velmar::host
