/*
 * Answers the webview group's read-only queries. handle accepts three query commands, moves the
 * invocation into shared ownership and has the UI runner call run_command. run_command reads the
 * current web views from the window queries and replies through answer_with. The devtools toggle
 * is refused at once, on the calling thread.
 */
#include "host/groups/webview_group.hpp"

#include <string>
#include <utility>

#include "host/groups/arguments.hpp"

namespace velmar::host::groups {

namespace {

using json = nlohmann::json;

Result<json> run_command(const WindowQueries& queries, const Invocation& invocation) {
  const std::string& cmd = invocation.request.cmd;
  auto args = object_arguments(invocation);
  if (!args) return args.error();
  const auto webviews = queries.webviews();

  if (cmd == "get_all_webviews") {
    json out = json::array();
    for (const auto& webview : webviews)
      out.push_back(json{{"label", webview.label}, {"windowLabel", webview.window_label}});
    return out;
  }

  auto label = optional_string_argument(*args, "label");
  if (!label) return label.error();
  // Without a label the requester's own web view is meant; with duplicate labels the first in the
  // list answers.
  const std::string wanted = label->value_or(invocation.webview_label);
  for (const auto& webview : webviews) {
    if (webview.label != wanted) continue;
    if (cmd == "webview_position")
      return json{{"x", webview.position.x}, {"y", webview.position.y}};
    // Only webview_size can reach here, since handle passes just three commands and
    // get_all_webviews returned above.
    return json{{"width", webview.size.width}, {"height", webview.size.height}};
  }
  return make_error("webview not found");
}

}  // namespace

WebviewGroup::WebviewGroup(std::shared_ptr<WindowQueries> queries, UiRunner run_on_ui)
    : queries_(std::move(queries)), run_on_ui_(std::move(run_on_ui)) {}

bool WebviewGroup::handle(Invocation& invocation) {
  const std::string& cmd = invocation.request.cmd;
  if (cmd == "internal_toggle_devtools") {
    // This product ships without the developer tools: no inspector is ever opened.
    invocation.reply(error_text("developer tools are disabled"));
    return true;
  }
  if (cmd != "get_all_webviews" && cmd != "webview_position" && cmd != "webview_size") return false;
  // The runner may run the work later on another thread, so the invocation is moved into shared
  // ownership that the lambda keeps; the caller's object is left moved-from.
  auto taken = std::make_shared<Invocation>(std::move(invocation));
  run_on_ui_([queries = queries_, taken] {
    answer_with(*taken, [&] { return run_command(*queries, *taken); });
  });
  return true;
}

std::unique_ptr<CommandGroup> make_webview_group(std::shared_ptr<WindowQueries> queries,
                                                 UiRunner run_on_ui) {
  return std::make_unique<WebviewGroup>(std::move(queries), std::move(run_on_ui));
}

}  // namespace velmar::host::groups
