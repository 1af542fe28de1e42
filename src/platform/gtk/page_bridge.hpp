// The page bridge on WebKitGTK: the ipc and halvo schemes, the injected scripts and the
// posted-message handler of every web view, admission and the delivery of replies and events.
// One per run; the web view layer calls it when it makes web contexts and web views.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/window_settings.hpp"

namespace velmar {
class Shell;
}

namespace velmar::gtk {

struct WebViewIdentity {
  std::string webview_label;
  std::string window_label;
};

class PageBridge {
 public:
  virtual ~PageBridge() = default;
  // Once per web context, before its first web view loads anything: registers the ipc and
  // halvo schemes (as secure, so https pages may call them).
  virtual void register_schemes(WebKitWebContext* context) = 0;
  // Per web view, after it is made and before its first navigation: the page scripts, the
  // posted-message handler and the local content handler for this view.
  virtual void attach(WebKitWebView* view, const WebViewIdentity& id,
                      const config::WindowSettings& settings) = 0;
  // The web view is going away (its window closed, or the page closed it).
  virtual void detach(std::string_view webview_label) = 0;
  // Host happenings the page events report (drag and drop of files, in device pixels).
  virtual void drag_event(std::string_view window_label, std::string_view kind,
                          const std::vector<std::string>& paths, int x, int y) = 0;
};

// Made once the shell exists (it holds the invoke key, the table and the command groups).
std::unique_ptr<PageBridge> make_page_bridge(Shell& shell);

}  // namespace velmar::gtk
