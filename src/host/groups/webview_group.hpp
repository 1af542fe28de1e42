// The "webview" command group: the web views of the open windows, and their place and size in
// device pixels.
//
// Command                   Arguments   Answer
// get_all_webviews          none        [{label, windowLabel}, ...]
// webview_position          {label?}    {x, y}: within the window's client area
// webview_size              {label?}    {width, height}
// internal_toggle_devtools  any         error "developer tools are disabled"
//
// The web view is the requesting one unless `label` names another; a label that names no web
// view is answered "webview not found". Every other command is declined.
#pragma once

#include <memory>

#include "host/groups/window_group.hpp"
#include "host/groups/window_queries.hpp"
#include "lib/command_group.hpp"

namespace velmar::host::groups {

class WebviewGroup final : public CommandGroup {
 public:
  explicit WebviewGroup(std::shared_ptr<WindowQueries> queries, UiRunner run_on_ui = run_here);

  std::string_view name() const override { return "webview"; }
  bool handle(Invocation& invocation) override;

 private:
  std::shared_ptr<WindowQueries> queries_;
  UiRunner run_on_ui_;
};

std::unique_ptr<CommandGroup> make_webview_group(std::shared_ptr<WindowQueries> queries,
                                                 UiRunner run_on_ui = run_here);

}  // namespace velmar::host::groups
