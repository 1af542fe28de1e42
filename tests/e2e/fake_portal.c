/* Stands in for the desktop's settings portal on a private session bus. It answers ReadOne and
 * Read for org.freedesktop.appearance "color-scheme" and "contrast" with the values given as
 * arguments, prints "ready" once it owns the portal's name, and for every line "KEY VALUE" on
 * its standard input changes that value and emits SettingChanged.
 * Usage: fake_portal COLOR-SCHEME CONTRAST */
#include <gio/gio.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The interface lists both read methods and the signal; both methods are answered by on_call. */
static const char kIntrospection[] =
    "<node><interface name='org.freedesktop.portal.Settings'>"
    "<method name='ReadOne'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='v' direction='out'/></method>"
    "<method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='v' direction='out'/></method>"
    "<signal name='SettingChanged'><arg type='s'/><arg type='s'/><arg type='v'/></signal>"
    "</interface></node>";

/* The current values: set from the arguments, then changed by lines on standard input. They are
   globals because every callback receives NULL user data. */
static guint32 color_scheme, contrast;
static GDBusConnection* bus;
static GMainLoop* loop;

/* Returns NULL for any other namespace or key; on_call turns that into NotFound, and on_input
   ignores the line. */
static guint32* setting(const char* ns, const char* key) {
  if (strcmp(ns, "org.freedesktop.appearance") != 0) return NULL;
  if (strcmp(key, "color-scheme") == 0) return &color_scheme;
  if (strcmp(key, "contrast") == 0) return &contrast;
  return NULL;
}

static void on_call(GDBusConnection* c, const char* sender, const char* path, const char* iface,
                    const char* method, GVariant* params, GDBusMethodInvocation* invocation,
                    gpointer data) {
  (void)c, (void)sender, (void)path, (void)iface, (void)data;
  const char *ns, *key;
  /* &s borrows the strings from params, so they stay valid only while params does. */
  g_variant_get(params, "(&s&s)", &ns, &key);
  guint32* value = setting(ns, key);
  if (!value) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                               "no such setting");
    return;
  }
  GVariant* v = g_variant_new_uint32(*value);
  /* ReadOne answers (v) holding a uint32; Read answers (v) holding a variant that holds the
     uint32. */
  if (strcmp(method, "Read") == 0) v = g_variant_new_variant(v); /* Read wraps it once more */
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", v));
}

static gboolean on_input(GIOChannel* channel, GIOCondition condition, gpointer data) {
  (void)condition, (void)data;
  char* line = NULL;
  /* End of input, an error or a hang-up quits the loop, so closing the pipe to standard input ends
     the program. */
  if (g_io_channel_read_line(channel, &line, NULL, NULL, NULL) != G_IO_STATUS_NORMAL) {
    g_main_loop_quit(loop);
    return G_SOURCE_REMOVE;
  }
  char key[64];
  unsigned value;
  /* %63s leaves room for the terminator in key[64]. "contrast 1" sets contrast to 1; lines that
     don't parse, or that name an unknown key, change nothing. */
  if (sscanf(line, "%63s %u", key, &value) == 2) {
    guint32* target = setting("org.freedesktop.appearance", key);
    if (target) {
      *target = value;
      g_dbus_connection_emit_signal(
          bus, NULL, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
          "SettingChanged",
          g_variant_new("(ssv)", "org.freedesktop.appearance", key, g_variant_new_uint32(value)),
          NULL);
      /* The flush sends the signal out before "changed" is printed, so a reader of that line can
         expect the signal to be on the bus already. */
      g_dbus_connection_flush_sync(bus, NULL, NULL);
      printf("changed %s\n", key);
      fflush(stdout);
    }
  }
  g_free(line);
  return G_SOURCE_CONTINUE;
}

static void on_name(GDBusConnection* c, const char* name, gpointer data) {
  (void)c, (void)name, (void)data;
  /* "ready" is printed only once the name is owned, so callers never reach the bus before the name
     exists. */
  printf("ready\n");
  fflush(stdout);
}

static void on_name_lost(GDBusConnection* c, const char* name, gpointer data) {
  (void)c, (void)data;
  fprintf(stderr, "fake_portal: lost the name %s\n", name);
  /* Losing the name, or failing to get it, ends the process with status 1. */
  exit(1);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s COLOR-SCHEME CONTRAST\n", argv[0]);
    return 1;
  }
  /* strtoul gives 0 for text that is not a number. */
  color_scheme = (guint32)strtoul(argv[1], NULL, 10);
  contrast = (guint32)strtoul(argv[2], NULL, 10);

  GError* error = NULL;
  bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, &error);
  if (!bus) {
    fprintf(stderr, "fake_portal: %s\n", error->message);
    return 1;
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, NULL);
  /* Only a method-call handler is set: the interface has no properties. */
  static const GDBusInterfaceVTable vtable = {on_call, NULL, NULL, {0}};
  if (!g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop",
                                         node->interfaces[0], &vtable, NULL, NULL, &error)) {
    fprintf(stderr, "fake_portal: %s\n", error->message);
    return 1;
  }
  g_bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
                               on_name, on_name_lost, NULL, NULL);
  /* File descriptor 0 is standard input. */
  GIOChannel* input = g_io_channel_unix_new(0);
  /* G_IO_HUP is watched too, so a closed input wakes on_input, whose read then fails and ends the
     loop. */
  g_io_add_watch(input, G_IO_IN | G_IO_HUP, on_input, NULL);
  loop = g_main_loop_new(NULL, FALSE);
  g_main_loop_run(loop);
  g_io_channel_unref(input);
  g_dbus_node_info_unref(node);
  g_object_unref(bus);
  return 0;
}
