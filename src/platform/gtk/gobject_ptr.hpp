// Owning pointers for GLib/GObject/GTK objects, so that no unref is written by hand.
#pragma once

#include <gtk/gtk.h>

#include <memory>

namespace velmar::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
// Holds one reference to a GObject.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct VariantUnref {
  void operator()(GVariant* v) const {
    if (v) g_variant_unref(v);
  }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

struct ErrorFree {
  void operator()(GError* e) const {
    if (e) g_error_free(e);
  }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct MainLoopUnref {
  void operator()(GMainLoop* loop) const {
    if (loop) g_main_loop_unref(loop);
  }
};
using MainLoopPtr = std::unique_ptr<GMainLoop, MainLoopUnref>;

// A top-level widget owned by the program: destroying the pointer destroys the widget.
struct WidgetDestroy {
  void operator()(GtkWidget* widget) const {
    if (widget) gtk_widget_destroy(widget);
  }
};
using ToplevelPtr = std::unique_ptr<GtkWidget, WidgetDestroy>;

}  // namespace velmar::gtk
