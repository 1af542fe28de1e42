// The engine layer's page scripts of src/platform/gtk/scripts, embedded at build time.
#pragma once

#include <string_view>

namespace velmar::gtk::scripts {

extern const std::string_view engine_shim;
extern const std::string_view ipc_relay;

}  // namespace velmar::gtk::scripts
