/*
 * Answers the "app" command group. The identity commands reply straight from the package details,
 * settings and ShellFacts the group holds by value; the two listener commands validate their JSON
 * arguments and update the AppListenerRegistry. The registry is held through a shared_ptr, so the
 * object listeners() hands out is the same one the commands change. handle returns false for any
 * command it does not know.
 */
#include "host/groups/app_group.hpp"

#include <utility>

#include "host/groups/arguments.hpp"

#ifndef VELMAR_SHELL_VERSION
#error "VELMAR_SHELL_VERSION must be defined by the build"
#endif
#ifndef VELMAR_BUNDLE_TYPE
#define VELMAR_BUNDLE_TYPE ""
#endif

namespace velmar::host::groups {

namespace {

using json = nlohmann::json;

Error unknown_listener(uint32_t id) {
  return make_error("Unknown listener id " + std::to_string(id));
}

}  // namespace

uint32_t AppListenerRegistry::add(std::string event, uint32_t handler, std::string webview_label) {
  std::lock_guard lock(mutex_);
  // After the counter wraps, 0 and any id still registered are skipped, so a new id never collides
  // with a live one; the mutex keeps this check and the insert together.
  uint32_t id = next_.fetch_add(1);
  while (id == 0 || listeners_.contains(id)) id = next_.fetch_add(1);
  listeners_.emplace(id, AppListener{id, std::move(event), handler, std::move(webview_label)});
  return id;
}

Result<void> AppListenerRegistry::remove(uint32_t id, const std::optional<std::string>& event) {
  std::lock_guard lock(mutex_);
  auto it = listeners_.find(id);
  if (it == listeners_.end()) return unknown_listener(id);
  // The event check applies only when an event is given; on a mismatch the listener stays and an
  // error is returned.
  if (event && *event != it->second.event)
    return make_error("Listener " + std::to_string(id) + " is not registered for event \"" +
                      *event + "\"");
  listeners_.erase(it);
  return {};
}

std::vector<AppListener> AppListenerRegistry::listeners_of(std::string_view event) const {
  std::lock_guard lock(mutex_);
  std::vector<AppListener> out;
  // std::map iterates by ascending id, which matches registration order until the counter wraps.
  for (const auto& [id, listener] : listeners_)
    if (listener.event == event) out.push_back(listener);
  return out;
}

void AppListenerRegistry::drop_webview(std::string_view webview_label) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_,
                [&](const auto& entry) { return entry.second.webview_label == webview_label; });
}

ShellFacts ShellFacts::of_this_build() {
  ShellFacts facts;
  facts.shell_version = VELMAR_SHELL_VERSION;
  // An empty VELMAR_BUNDLE_TYPE leaves bundle_type unset, which the bundle_type command answers as
  // null.
  if (std::string_view(VELMAR_BUNDLE_TYPE).size() > 0) facts.bundle_type = VELMAR_BUNDLE_TYPE;
  return facts;
}

AppGroup::AppGroup(config::PackageDetails package, config::AppSettings settings, ShellFacts facts,
                   std::shared_ptr<AppListenerRegistry> listeners)
    : package_(std::move(package)),
      settings_(std::move(settings)),
      facts_(std::move(facts)),
      listeners_(std::move(listeners)) {}

bool AppGroup::handle(Invocation& invocation) {
  const std::string& cmd = invocation.request.cmd;
  if (cmd == "version") {
    answer(invocation, json(package_.version.to_string()));
  } else if (cmd == "name") {
    answer(invocation, json(package_.name));
  } else if (cmd == "halvo_version") {
    answer(invocation, json(facts_.shell_version));
  } else if (cmd == "identifier") {
    answer(invocation, json(settings_.identifier));
  } else if (cmd == "bundle_type") {
    answer(invocation, facts_.bundle_type ? json(*facts_.bundle_type) : json(nullptr));
  } else if (cmd == "register_listener") {
    answer_with(invocation, [&]() -> Result<json> {
      // A null body counts as an empty object, so a call without arguments fails on the missing
      // "event" rather than on the body.
      auto args = object_arguments(invocation);
      if (!args) return args.error();
      auto event = string_argument(*args, "event");
      if (!event) return event.error();
      if (event->empty()) return make_error("Argument \"event\" must not be empty");
      auto handler = u32_argument(*args, "handler");
      if (!handler) return handler.error();
      // The owning web view comes from the invocation, not from the arguments, so drop_webview can
      // later find the listener.
      return json(listeners_->add(std::move(*event), *handler, invocation.webview_label));
    });
  } else if (cmd == "remove_listener") {
    answer_with(invocation, [&]() -> Result<json> {
      auto args = object_arguments(invocation);
      if (!args) return args.error();
      auto id = u32_argument(*args, "id");
      if (!id) return id.error();
      auto event = optional_string_argument(*args, "event");
      if (!event) return event.error();
      // Without "event", *event is an empty optional and the listener is removed by id alone.
      auto removed = listeners_->remove(*id, *event);
      if (!removed) return removed.error();
      return json(nullptr);
    });
  } else {
    // Nothing has been answered on this path; false reports that the group does not handle the
    // command.
    return false;
  }
  return true;
}

}  // namespace velmar::host::groups
