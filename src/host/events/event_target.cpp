/*
 * Describes where events are sent and where listeners listen with EventTarget: a kind from six
 * names, plus a label for labelled kinds. It converts targets to and from JSON through one name
 * table, and event_reaches decides whether an event sent to one target reaches a listener with
 * another target in a given window and web view.
 */
#include "host/events/event_target.hpp"

#include <array>
#include <utility>

namespace velmar::host::events {

namespace {

// One table serves both directions: kind to name, and name to kind.
constexpr std::array<std::pair<TargetKind, std::string_view>, 6> kKinds{{
    {TargetKind::Any, "Any"},
    {TargetKind::AnyLabel, "AnyLabel"},
    {TargetKind::App, "App"},
    {TargetKind::Window, "Window"},
    {TargetKind::Webview, "Webview"},
    {TargetKind::WebviewWindow, "WebviewWindow"},
}};

bool kinds_overlap(TargetKind a, TargetKind b) {
  // AnyLabel overlaps every kind, and WebviewWindow overlaps Window and Webview.
  if (a == b || a == TargetKind::AnyLabel || b == TargetKind::AnyLabel) return true;
  auto part_of_webview_window = [](TargetKind k) {
    return k == TargetKind::Window || k == TargetKind::Webview;
  };
  return (a == TargetKind::WebviewWindow && part_of_webview_window(b)) ||
         (b == TargetKind::WebviewWindow && part_of_webview_window(a));
}

bool lives_at(const EventTarget& sent_to, std::string_view window_label,
              std::string_view webview_label) {
  switch (sent_to.kind) {
    case TargetKind::Window:
      return window_label == sent_to.label;
    case TargetKind::Webview:
      return webview_label == sent_to.label;
    case TargetKind::WebviewWindow:
    case TargetKind::AnyLabel:
      // A label of these kinds may name either the window or the web view.
      return window_label == sent_to.label || webview_label == sent_to.label;
    case TargetKind::Any:
    case TargetKind::App:
      break;
  }
  return false;
}

}  // namespace

std::string_view kind_name(TargetKind kind) {
  for (const auto& [k, name] : kKinds) {
    if (k == kind) return name;
  }
  return "Any";
}

nlohmann::json EventTarget::to_json() const {
  nlohmann::json value = {{"kind", kind_name(kind)}};
  if (has_label()) value["label"] = label;
  return value;
}

Result<EventTarget> EventTarget::from_json(const nlohmann::json& value) {
  if (!value.is_object()) return make_error("a target must be an object");
  const auto kind = value.find("kind");
  if (kind == value.end() || !kind->is_string()) return make_error("missing field `kind`");
  const std::string& name = kind->get_ref<const std::string&>();
  EventTarget target;
  bool known = false;
  for (const auto& [k, kind_text] : kKinds) {
    if (kind_text == name) {
      target.kind = k;
      known = true;
    }
  }
  if (!known) return make_error("unknown target kind `" + name + "`");
  // Only labelled kinds need a "label"; for other kinds a label is ignored.
  if (target.has_label()) {
    const auto label = value.find("label");
    if (label == value.end() || !label->is_string())
      return make_error("missing field `label` for target kind `" + name + "`");
    target.label = label->get<std::string>();
  }
  return target;
}

bool event_reaches(const EventTarget& sent_to, const EventTarget& listening_to,
                   std::string_view window_label, std::string_view webview_label) {
  // Any on either side always matches.
  if (sent_to.kind == TargetKind::Any || listening_to.kind == TargetKind::Any) return true;
  if (sent_to.kind == TargetKind::App) return listening_to.kind == TargetKind::App;
  // An event sent to the listener's own place reaches it whatever the listener targets. For
  // example, Window "main" reaches every listener in a web view of window "main".
  if (lives_at(sent_to, window_label, webview_label)) return true;
  // Otherwise, the listener must target the same label with an overlapping kind. For example,
  // Webview "w1" reaches a listener on WebviewWindow "w1" in another web view.
  return listening_to.has_label() && listening_to.label == sent_to.label &&
         kinds_overlap(sent_to.kind, listening_to.kind);
}

}  // namespace velmar::host::events
