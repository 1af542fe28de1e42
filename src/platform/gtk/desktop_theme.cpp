#include "platform/gtk/desktop_theme.hpp"

#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "host/window_rules.hpp"

namespace velmar::gtk {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kPortalSettings = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr int kPortalTimeoutMs = 300;

// A session bus that is already there; the program never starts one just to ask for a theme.
bool session_bus_available() {
  if (const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return true;
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  return runtime && *runtime && std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec);
}

// The portal wraps values in one or two variants ("Read" adds one); unwraps to a uint32.
std::optional<uint32_t> portal_uint(GVariant* value) {
  VariantPtr v(g_variant_ref(value));
  while (g_variant_is_of_type(v.get(), G_VARIANT_TYPE_VARIANT))
    v.reset(g_variant_get_variant(v.get()));
  if (!g_variant_is_of_type(v.get(), G_VARIANT_TYPE_UINT32)) return std::nullopt;
  return g_variant_get_uint32(v.get());
}

std::optional<uint32_t> read_portal_setting(GDBusConnection* bus, const char* key) {
  for (const char* method : {"ReadOne", "Read"}) {
    GError* raw_error = nullptr;
    VariantPtr reply(g_dbus_connection_call_sync(bus, kPortalName, kPortalPath, kPortalSettings,
                                                 method, g_variant_new("(ss)", kAppearance, key),
                                                 G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
                                                 kPortalTimeoutMs, nullptr, &raw_error));
    ErrorPtr error(raw_error);
    if (reply) {
      VariantPtr inner(g_variant_get_child_value(reply.get(), 0));
      return portal_uint(inner.get());
    }
    // Older portals only know "Read"; any other failure means no answer.
    if (!g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD)) break;
  }
  return std::nullopt;
}

}  // namespace

config::Theme choose_theme(const std::optional<config::Theme>& forced,
                           const DesktopTheme& desktop) {
  // The portal's colour scheme is the user's explicit preference; GTK's own settings are the
  // fallback answer.
  return host::decide_theme({
      .forced = forced,
      .desktop_preference = host::theme_from_color_scheme(desktop.color_scheme),
      .fallback = host::gtk_theme(desktop.gtk_prefer_dark, desktop.gtk_theme_name),
      .high_contrast = desktop.portal_high_contrast || desktop.gtk_high_contrast,
  });
}

DesktopThemeWatcher::DesktopThemeWatcher() {
  settings_ = gtk_settings_get_default();
  if (settings_) {
    gboolean prefer_dark = FALSE;
    g_object_get(settings_, "gtk-application-prefer-dark-theme", &prefer_dark, nullptr);
    current_.gtk_prefer_dark = prefer_dark;
    read_gtk_theme_name();
    settings_handler_ = g_signal_connect(settings_, "notify", G_CALLBACK(on_gtk_setting), this);
  }

  if (session_bus_available()) {
    GError* raw_error = nullptr;
    bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
    ErrorPtr error(raw_error);
  }
  if (bus_) {
    current_.color_scheme = read_portal_setting(bus_.get(), "color-scheme");
    current_.portal_high_contrast = read_portal_setting(bus_.get(), "contrast") == 1u;
    portal_subscription_ = g_dbus_connection_signal_subscribe(
        bus_.get(), kPortalName, kPortalSettings, "SettingChanged", kPortalPath, kAppearance,
        G_DBUS_SIGNAL_FLAGS_NONE, on_portal_signal, this, nullptr);
  }
}

DesktopThemeWatcher::~DesktopThemeWatcher() {
  if (settings_ && settings_handler_) g_signal_handler_disconnect(settings_, settings_handler_);
  if (bus_ && portal_subscription_)
    g_dbus_connection_signal_unsubscribe(bus_.get(), portal_subscription_);
}

void DesktopThemeWatcher::apply(config::Theme theme) {
  if (!settings_) return;
  const gboolean dark = theme == config::Theme::Dark;
  gboolean current = FALSE;
  g_object_get(settings_, "gtk-application-prefer-dark-theme", &current, nullptr);
  // Every write makes GTK load and parse its whole theme again (about 20 ms at start-up), even
  // when the value stays the same: only a change is written.
  if (current == dark) return;
  writing_ = true;
  g_object_set(settings_, "gtk-application-prefer-dark-theme", dark, nullptr);
  writing_ = false;
}

void DesktopThemeWatcher::read_gtk_theme_name() {
  g_autofree gchar* raw_name = nullptr;
  g_object_get(settings_, "gtk-theme-name", &raw_name, nullptr);
  std::string name = raw_name ? raw_name : "";
  // GTK_THEME overrides the setting for this process ("Adwaita:dark").
  if (const char* forced = g_getenv("GTK_THEME"); forced && *forced) name = forced;
  current_.gtk_high_contrast = name.starts_with("HighContrast");
  current_.gtk_theme_name = std::move(name);
}

void DesktopThemeWatcher::on_gtk_setting(GObject*, GParamSpec* pspec, gpointer self_ptr) try {
  auto* self = static_cast<DesktopThemeWatcher*>(self_ptr);
  std::string_view name = pspec->name;
  if (name == "gtk-application-prefer-dark-theme") {
    if (self->writing_) return;  // our own choice, not the user's
    gboolean prefer_dark = FALSE;
    g_object_get(self->settings_, "gtk-application-prefer-dark-theme", &prefer_dark, nullptr);
    self->current_.gtk_prefer_dark = prefer_dark;
  } else if (name != "gtk-theme-name") {
    return;
  }
  self->read_gtk_theme_name();
  self->changed();
} catch (...) {
  // Nothing may leave a GTK callback; the theme stays as it was.
}

void DesktopThemeWatcher::on_portal_signal(GDBusConnection*, const char*, const char*, const char*,
                                           const char* signal, GVariant* parameters,
                                           gpointer self_ptr) try {
  auto* self = static_cast<DesktopThemeWatcher*>(self_ptr);
  if (std::strcmp(signal, "SettingChanged") != 0 ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)")))
    return;
  const char* ns = nullptr;
  const char* key = nullptr;
  GVariant* raw_value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &ns, &key, &raw_value);
  VariantPtr value(raw_value);
  if (std::strcmp(ns, kAppearance) != 0) return;
  if (std::strcmp(key, "color-scheme") == 0) {
    self->current_.color_scheme = portal_uint(value.get());
  } else if (std::strcmp(key, "contrast") == 0) {
    self->current_.portal_high_contrast = portal_uint(value.get()) == 1u;
  } else {
    return;
  }
  self->changed();
} catch (...) {
  // Nothing may leave a GDBus callback; the theme stays as it was.
}

void DesktopThemeWatcher::changed() {
  if (on_change_) on_change_();
}

}  // namespace velmar::gtk
