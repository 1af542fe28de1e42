// Start-up on GTK: the window host with the web views of its windows and the run's page bridge.
#pragma once

#include "lib/run.hpp"
#include "platform/gtk/web_view.hpp"

namespace velmar::gtk {

// The start-up of the program on GTK: the context from `build_context`, the GTK window host,
// and, once the shell exists, the page bridge and the web view factory for its windows.
Startup gtk_startup(ContextBuilder build_context, WebEngineOptions options = {});

}  // namespace velmar::gtk
