// Light and dark on a Linux desktop: what the desktop says (the settings portal, then the GTK
// settings), applying the chosen theme to GTK, and noticing when the desktop's answer changes.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "config/window_settings.hpp"
#include "platform/gtk/gobject_ptr.hpp"

namespace velmar::gtk {

struct DesktopTheme {
  // org.freedesktop.appearance "color-scheme" (1 dark, 2 light, 0 no preference); nothing when
  // there is no session bus or no portal.
  std::optional<uint32_t> color_scheme;
  // org.freedesktop.appearance "contrast": 1 (higher contrast).
  bool portal_high_contrast = false;
  // The user's own GTK choice: gtk-application-prefer-dark-theme as configured (before the
  // program wrote it), and the theme name (GTK_THEME when set, "Adwaita:dark").
  bool gtk_prefer_dark = false;
  std::string gtk_theme_name;
  // A high-contrast GTK theme ("HighContrast", "HighContrastInverse").
  bool gtk_high_contrast = false;
};

// The theme a window gets: its own forced theme, else the desktop's answer, with high contrast
// forcing light.
config::Theme choose_theme(const std::optional<config::Theme>& forced, const DesktopTheme& desktop);

// Reads the desktop's theme, applies a theme to GTK and watches for changes. Main thread only.
class DesktopThemeWatcher {
 public:
  // Reads everything once; call before the program writes any GTK setting.
  DesktopThemeWatcher();
  ~DesktopThemeWatcher();
  DesktopThemeWatcher(const DesktopThemeWatcher&) = delete;
  DesktopThemeWatcher& operator=(const DesktopThemeWatcher&) = delete;

  const DesktopTheme& current() const { return current_; }
  // Called after the desktop's answer has changed.
  void set_on_change(std::function<void()> on_change) { on_change_ = std::move(on_change); }
  // Makes GTK draw light or dark (gtk-application-prefer-dark-theme on the default settings).
  // Must happen before a window or web view is created to take effect on its first paint.
  void apply(config::Theme theme);

 private:
  static void on_portal_signal(GDBusConnection*, const char*, const char*, const char*,
                               const char* signal, GVariant* parameters, gpointer self);
  static void on_gtk_setting(GObject*, GParamSpec* pspec, gpointer self);
  void read_gtk_theme_name();
  void changed();

  DesktopTheme current_;
  bool writing_ = false;
  GObjectPtr<GDBusConnection> bus_;
  guint portal_subscription_ = 0;
  GtkSettings* settings_ = nullptr;  // owned by GTK
  gulong settings_handler_ = 0;
  std::function<void()> on_change_;
};

}  // namespace velmar::gtk
