// Event targets, and which listeners an event reaches.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/result.hpp"

namespace velmar::host::events {

enum class TargetKind { Any, AnyLabel, App, Window, Webview, WebviewWindow };

// {"kind": "Any"} / {"kind": "Window", "label": "main"} ...; every kind but Any and App carries a
// label.
struct EventTarget {
  TargetKind kind = TargetKind::Any;
  std::string label;

  static EventTarget any() { return {TargetKind::Any, {}}; }
  static EventTarget app() { return {TargetKind::App, {}}; }
  static EventTarget any_label(std::string l) { return {TargetKind::AnyLabel, std::move(l)}; }
  static EventTarget window(std::string l) { return {TargetKind::Window, std::move(l)}; }
  static EventTarget webview(std::string l) { return {TargetKind::Webview, std::move(l)}; }
  static EventTarget webview_window(std::string l) {
    return {TargetKind::WebviewWindow, std::move(l)};
  }

  bool has_label() const { return kind != TargetKind::Any && kind != TargetKind::App; }
  nlohmann::json to_json() const;
  // Fails on anything but an object with a known `kind` and, where the kind needs one, a string
  // `label`. Other members are ignored.
  static Result<EventTarget> from_json(const nlohmann::json& value);

  friend bool operator==(const EventTarget&, const EventTarget&) = default;
};

std::string_view kind_name(TargetKind kind);

// Whether an event sent to `sent_to` reaches a listener registered with `listening_to` by a page
// in web view `webview_label` of window `window_label`:
// - an event sent to Any (a plain emit) reaches every listener, and a listener registered with
//   Any hears every event;
// - an event sent to App reaches listeners registered with App;
// - an event sent to a labelled target reaches the listeners that live there (Window: in that
//   window; Webview: in that web view; WebviewWindow and AnyLabel: in a window or web view of
//   that label) and the listeners registered with a labelled target that names the same thing:
//   the same label, and the same kind, or AnyLabel on either side, or WebviewWindow against
//   Window or Webview (a web-view window is both).
bool event_reaches(const EventTarget& sent_to, const EventTarget& listening_to,
                   std::string_view window_label, std::string_view webview_label);

}  // namespace velmar::host::events
