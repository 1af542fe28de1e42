/*
 * Keeps resources per owner behind one mutex. add hands out ids, find and the typed get look up
 * only the caller's own entries, and close and drop_owner remove entries. The removed shared
 * pointers are moved out so the resources are released after the lock is let go.
 */
#include "host/groups/resource_table.hpp"

#include <utility>
#include <vector>

namespace velmar::host::groups {

namespace {

Error unknown(ResourceId rid) {
  return make_error("Unknown resource id " + std::to_string(rid));
}

}  // namespace

ResourceId ResourceTable::add(std::string owner, std::shared_ptr<Resource> resource) {
  std::lock_guard lock(mutex_);
  // Once the counter wraps, 0 and any id still in the table are passed over, so an id is never
  // handed out twice while it is held.
  ResourceId rid = next_.fetch_add(1);
  while (rid == 0 || entries_.contains(rid)) rid = next_.fetch_add(1);
  entries_.emplace(rid, Entry{std::move(owner), std::move(resource)});
  return rid;
}

Result<std::shared_ptr<Resource>> ResourceTable::find(std::string_view owner,
                                                      ResourceId rid) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(rid);
  // A missing id and an id held by another owner get the same error, so the answer does not show
  // whether another owner holds it.
  if (it == entries_.end() || it->second.owner != owner) return unknown(rid);
  return it->second.resource;
}

Result<void> ResourceTable::close(std::string_view owner, ResourceId rid) {
  // Declared before the lock guard, so it is destroyed after the guard and the resource's
  // destructor runs with the mutex free.
  std::shared_ptr<Resource> doomed;  // released after the lock
  std::lock_guard lock(mutex_);
  auto it = entries_.find(rid);
  if (it == entries_.end() || it->second.owner != owner) return unknown(rid);
  doomed = std::move(it->second.resource);
  entries_.erase(it);
  return {};
}

void ResourceTable::drop_owner(std::string_view owner) {
  // Same ordering as in close: every removed resource is released only after the lock is let go.
  std::vector<std::shared_ptr<Resource>> doomed;
  std::lock_guard lock(mutex_);
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.owner == owner) {
      doomed.push_back(std::move(it->second.resource));
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

size_t ResourceTable::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace velmar::host::groups
