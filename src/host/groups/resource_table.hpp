// The host's table of resources that pages hold by number: images and any later kind.
// Thread-safe. Each entry belongs to the web view (by label) that created it; a web view sees and
// closes only its own entries, and all of them go when the web view goes.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace velmar::host::groups {

class Resource {
 public:
  virtual ~Resource() = default;
};

using ResourceId = uint32_t;

class ResourceTable {
 public:
  // Stores `resource` for `owner` under a fresh id. Ids come from an atomic counter starting at
  // 1; after wrapping, ids still in use (and 0) are skipped.
  ResourceId add(std::string owner, std::shared_ptr<Resource> resource);

  // The entry of `owner` under `rid`, if it is of type T.
  template <class T>
  Result<std::shared_ptr<T>> get(std::string_view owner, ResourceId rid) const {
    auto found = find(owner, rid);
    if (!found) return found.error();
    auto typed = std::dynamic_pointer_cast<T>(*found);
    if (!typed) return make_error("Resource " + std::to_string(rid) + " is of another kind");
    return typed;
  }

  // Removes the entry; an id that `owner` does not hold is an error.
  Result<void> close(std::string_view owner, ResourceId rid);

  // Removes every entry of a web view that has gone.
  void drop_owner(std::string_view owner);

  size_t size() const;

 private:
  struct Entry {
    std::string owner;
    std::shared_ptr<Resource> resource;
  };
  Result<std::shared_ptr<Resource>> find(std::string_view owner, ResourceId rid) const;

  mutable std::mutex mutex_;
  std::map<ResourceId, Entry> entries_;
  std::atomic<ResourceId> next_{1};
};

}  // namespace velmar::host::groups
