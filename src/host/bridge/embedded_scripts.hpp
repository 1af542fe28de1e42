// The page scripts of src/host/scripts, embedded at build time (one constant per file, named
// after it). Defined in a generated source file.
#pragma once

#include <string_view>

namespace velmar::host::scripts {

extern const std::string_view global_setup;
extern const std::string_view payload_encoder;
extern const std::string_view invoke_transport;
extern const std::string_view metadata;
extern const std::string_view main_bundle;
extern const std::string_view freeze_prototype;
extern const std::string_view pattern;
extern const std::string_view ipc_forward;
extern const std::string_view core;
extern const std::string_view event_dispatcher;
extern const std::string_view event_group;
extern const std::string_view drag_region;

}  // namespace velmar::host::scripts
