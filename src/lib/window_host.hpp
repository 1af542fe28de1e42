// What the shell needs of the window system: an event loop on the main thread, native windows
// made from WindowSettings, and window events coming back. The GTK layer implements it; unit
// tests use a fake.
#pragma once

#include <string_view>
#include <variant>

#include "config/window_settings.hpp"
#include "default_icon.hpp"
#include "lib/result.hpp"

namespace velmar {

namespace window_event {
struct Resized {  // new inner size, physical pixels
  int width = 0, height = 0;
};
struct Moved {  // new outer position, physical pixels
  int x = 0, y = 0;
};
struct CloseRequested {};
struct Destroyed {};
struct Focus {
  bool focused = false;
};
struct ScaleFactorChanged {
  double scale_factor = 1.0;
  int width = 0, height = 0;  // new inner size, physical pixels
};
struct ThemeChanged {
  config::Theme theme = config::Theme::Light;
};
}  // namespace window_event

using WindowEvent =
    std::variant<window_event::Resized, window_event::Moved, window_event::CloseRequested,
                 window_event::Destroyed, window_event::Focus, window_event::ScaleFactorChanged,
                 window_event::ThemeChanged>;

enum class CloseDecision { Allow, Veto };

// The shell's side: what the host reports. Called on the main thread from inside the loop.
class WindowHostSink {
 public:
  virtual ~WindowHostSink() = default;
  // Once, at the loop's first turn.
  virtual void loop_ready() = 0;
  // The user asked to close the window. Allow: the host destroys it (and then reports
  // Destroyed). Veto: the window stays open.
  virtual CloseDecision close_requested(std::string_view label) = 0;
  // Every other window event, in the order the window system produces them. Destroyed is the
  // last event of a window; the host has already dropped it from its own table.
  virtual void window_event(std::string_view label, const WindowEvent& event) = 0;
};

class WindowHost {
 public:
  virtual ~WindowHost() = default;
  // Prepares the window system and the event loop. The sink must outlive the host's loop.
  virtual Result<void> create_event_loop(WindowHostSink& sink) = 0;
  // Creates and shows a native top-level window for the settings, with the icon.
  virtual Result<void> create_window(const config::WindowSettings& settings,
                                     const IconRef& icon) = 0;
  // Destroys a window without asking (no close request); Destroyed follows.
  virtual void destroy_window(std::string_view label) = 0;
  // Runs the loop until quit() is called; fails when the loop cannot start.
  virtual Result<void> run_loop() = 0;
  // Ends the loop once the current dispatch has returned.
  virtual void quit() = 0;
};

}  // namespace velmar
