// The "image" and "resources" command groups over the host's resource table. Resources belong
// to the requesting web view: its label is the owner.
//
// image       Arguments                                            Answer
// new         {"rgba": [byte, ...], "width": u32, "height": u32}    resource id (number)
//             or raw body = RGBA bytes, with the headers "width" and "height" (decimal)
// from_bytes  {"bytes": [byte, ...]} or raw body = the encoded image (PNG)   resource id
// from_path   {"path": str}: a PNG file (a regular file only)      resource id
// rgba        {"rid": u32}                                         raw bytes: the RGBA pixels
// size        {"rid": u32}                                         {"width": u32, "height": u32}
//
// resources   Arguments                                            Answer
// close       {"rid": u32}                                         null
//
// new checks that rgba holds width * height * 4 bytes. An id that the web view does not hold
// answers "Unknown resource id N". from_path reads a file on the user's machine; it is reachable
// only where the permission table admits it. Every other command of the groups is declined.
#pragma once

#include <memory>

#include "host/groups/resource_table.hpp"
#include "lib/command_group.hpp"

namespace velmar::host::groups {

class ImageGroup final : public CommandGroup {
 public:
  explicit ImageGroup(std::shared_ptr<ResourceTable> table) : table_(std::move(table)) {}
  std::string_view name() const override { return "image"; }
  bool handle(Invocation& invocation) override;

 private:
  std::shared_ptr<ResourceTable> table_;
};

class ResourcesGroup final : public CommandGroup {
 public:
  explicit ResourcesGroup(std::shared_ptr<ResourceTable> table) : table_(std::move(table)) {}
  std::string_view name() const override { return "resources"; }
  bool handle(Invocation& invocation) override;

 private:
  std::shared_ptr<ResourceTable> table_;
};

}  // namespace velmar::host::groups
