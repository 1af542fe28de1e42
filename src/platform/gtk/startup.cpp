#include "platform/gtk/startup.hpp"

#include <memory>

#include "platform/gtk/gtk_window_host.hpp"
#include "platform/gtk/window_queries.hpp"

namespace velmar::gtk {

Startup gtk_startup(ContextBuilder build_context, WebEngineOptions options) {
  // The host is made by run() and lives as long as the shell; on_built sees the shell once it
  // exists, before its loop runs.
  auto host = std::make_shared<GtkWindowHost*>(nullptr);
  return Startup{
      .build_context = std::move(build_context),
      .make_host =
          [host] {
            auto made = make_window_host();
            *host = static_cast<GtkWindowHost*>(made.get());
            return made;
          },
      .group_factory =
          [host, portable = portable_group_factory()](std::string_view name,
                                                      Shell& shell) -> std::unique_ptr<CommandGroup> {
            if (name == "window") return make_window_group(**host);
            if (name == "webview") return make_webview_group(**host);
            return portable(name, shell);
          },
      .on_built =
          [host, options](Shell& shell) {
            (*host)->set_web_views(std::make_unique<WebViewFactory>(
                shell.context().settings.identifier, make_page_bridge(shell), options));
          },
  };
}

}  // namespace velmar::gtk
