// The "path" command group: base directories and POSIX path arithmetic.
//
// Command            Arguments (JSON object)                      Answer
// resolve_directory  {"directory": number | name, "path"?: str}   string: the directory, joined
//                                                                  with "path" when given
// resolve            {"paths": [str, ...]}                         string, absolute
// normalize          {"path": str}                                 string
// join               {"paths": [str, ...]}                         string
// dirname            {"path": str}                                 string
// extname            {"path": str}                                 string ("" when none)
// basename           {"path": str, "ext"?: str}                    string
// is_absolute        {"path": str}                                 boolean
//
// Directory numbers and names are listed in base_directories.hpp. Every other command of the
// group is declined.
#pragma once

#include <string>

#include "host/groups/base_directories.hpp"
#include "lib/command_group.hpp"

namespace velmar::host::groups {

class PathGroup final : public CommandGroup {
 public:
  // `cwd` anchors "resolve" when no part is absolute.
  PathGroup(DirectoryResolver resolver, std::string cwd);

  std::string_view name() const override { return "path"; }
  bool handle(Invocation& invocation) override;

 private:
  DirectoryResolver resolver_;
  std::string cwd_;
};

}  // namespace velmar::host::groups
