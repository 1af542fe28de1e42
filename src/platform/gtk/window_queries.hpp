// The window and monitor queries of the "window" and "webview" groups, answered by GTK 3 and
// GDK over the window host's windows. Main thread only: the groups reach it through
// ui_runner().
#pragma once

#include <memory>

#include "host/groups/window_group.hpp"
#include "host/groups/window_queries.hpp"
#include "lib/command_group.hpp"
#include "platform/gtk/gtk_window_host.hpp"

namespace velmar::gtk {

class GtkWindowQueries final : public host::groups::WindowQueries {
 public:
  // The host must outlive the queries.
  explicit GtkWindowQueries(const GtkWindowHost& host) : host_(host) {}

  std::vector<std::string> windows() const override;
  std::optional<host::groups::WindowState> window(std::string_view label) const override;
  std::vector<host::groups::MonitorInfo> monitors() const override;
  std::optional<host::groups::MonitorInfo> current_monitor(std::string_view label) const override;
  std::optional<host::groups::MonitorInfo> primary_monitor() const override;
  std::optional<host::groups::PointerPosition> cursor_position() const override;
  bool toggle_maximize(std::string_view label) override;
  std::vector<host::groups::WebViewState> webviews() const override;

 private:
  const GtkWindowHost& host_;
};

// Runs work on the main thread through the default main context: at once when called there.
host::groups::UiRunner ui_runner();

// The "window" and "webview" groups over the host's windows.
std::unique_ptr<CommandGroup> make_window_group(const GtkWindowHost& host);
std::unique_ptr<CommandGroup> make_webview_group(const GtkWindowHost& host);

}  // namespace velmar::gtk
