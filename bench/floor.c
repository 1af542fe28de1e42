/* The engine's floor: a 1200 x 800 GTK window holding a default web view (default web context,
 * nothing configured) that loads the address given on the command line. Nothing else: this is
 * what any program showing a page in this engine pays at least.
 *
 * Two options exist only to measure one engine setting at a time against the plain floor:
 *   --sandbox          turn the engine's web-process sandbox on (as the product does)
 *   --acceleration=P   the hardware-acceleration policy P: on-demand, always or never */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

static int usage(void) {
  fprintf(stderr, "usage: velmar_floor [--sandbox] [--acceleration=on-demand|always|never] URL\n");
  return 2;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const char* url = NULL;
  gboolean sandbox = FALSE;
  const char* policy = NULL;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--sandbox") == 0)
      sandbox = TRUE;
    else if (strncmp(argv[i], "--acceleration=", 15) == 0)
      policy = argv[i] + 15;
    else if (!url && argv[i][0] != '-')
      url = argv[i];
    else
      return usage();
  }
  if (!url) return usage();

  if (sandbox) webkit_web_context_set_sandbox_enabled(webkit_web_context_get_default(), TRUE);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  GtkWidget* view = webkit_web_view_new();
  if (policy) {
    WebKitHardwareAccelerationPolicy value;
    if (strcmp(policy, "on-demand") == 0)
      value = WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND;
    else if (strcmp(policy, "always") == 0)
      value = WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
    else if (strcmp(policy, "never") == 0)
      value = WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
    else
      return usage();
    webkit_settings_set_hardware_acceleration_policy(
        webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)), value);
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
