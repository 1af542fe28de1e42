// A window host without a window system, for tests of the shell and of start-up. It records
// what it is asked to do in a shared log, and plays a scripted user once the loop is ready.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "compiled_context.hpp"
#include "lib/window_host.hpp"

namespace velmar::testing {

struct FakeHost final : WindowHost {
  std::vector<std::string>& log;
  WindowHostSink* sink = nullptr;
  std::set<std::string> windows;
  std::set<std::string> failing_windows;  // create_window fails for these labels
  bool fail_event_loop = false;
  // What happens inside the loop once it is ready; by default the user closes every window.
  std::function<void(FakeHost&)> user = [](FakeHost& host) { host.close_all(); };
  bool quit_called = false;

  explicit FakeHost(std::vector<std::string>& shared_log) : log(shared_log) {}

  Result<void> create_event_loop(WindowHostSink& s) override {
    log.push_back("event-loop");
    if (fail_event_loop) return make_error("no display");
    sink = &s;
    return {};
  }
  Result<void> create_window(const config::WindowSettings& settings, const IconRef& icon) override {
    log.push_back("window:" + settings.label + " icon:" + std::to_string(icon.width) + "x" +
                  std::to_string(icon.height));
    if (failing_windows.contains(settings.label))
      return make_error("cannot create " + settings.label);
    windows.insert(settings.label);
    return {};
  }
  void destroy_window(std::string_view label) override {
    if (windows.erase(std::string(label)) == 0) return;
    log.push_back("destroyed:" + std::string(label));
    sink->window_event(label, window_event::Destroyed{});
  }
  Result<void> run_loop() override {
    log.push_back("run");
    sink->loop_ready();
    if (!quit_called && user) user(*this);
    return {};
  }
  void quit() override {
    log.push_back("quit");
    quit_called = true;
  }

  // The user asks to close a window, as the window system would deliver it.
  void request_close(const std::string& label) {
    log.push_back("close-request:" + label);
    if (sink->close_requested(label) == CloseDecision::Allow) destroy_window(label);
  }
  void close_all() {
    auto open = windows;
    for (const auto& label : open) request_close(label);
  }
};

// A content set that records its setup step.
struct RecordingContent final : ContentSet {
  std::vector<std::string>& log;
  explicit RecordingContent(std::vector<std::string>& shared_log) : log(shared_log) {}
  void setup() override { log.push_back("content-setup"); }
  std::optional<std::vector<uint8_t>> get(std::string_view) const override { return std::nullopt; }
  std::vector<std::string> keys() const override { return {}; }
  std::vector<std::string> script_hashes(std::string_view) const override { return {}; }
};

// One window settings entry per label; a label ending in "?" is listed with create = false.
inline CompiledContext test_context(std::vector<std::string>& log,
                                    const std::vector<std::string>& labels = {"main"}) {
  static const std::vector<uint8_t> pixels(32 * 32 * 4, 0x7f);
  CompiledContext context;
  for (const auto& label : labels) {
    config::WindowSettings window;
    window.label = label;
    if (label.ends_with('?')) {
      window.label.pop_back();
      window.create = false;
    }
    context.settings.windows.push_back(window);
  }
  context.default_window_icon = IconRef{pixels, 32, 32};
  context.content = std::make_unique<RecordingContent>(log);
  return context;
}

}  // namespace velmar::testing
