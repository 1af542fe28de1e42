// An account of the GLib objects the platform layer itself makes or takes a reference on: every
// tracked object is counted live, by kind, until it is finalized (or, for GBytes, freed). A run
// that releases everything it made ends with no live object in the account.
//
// Off unless enable() is called (the leak test does, first thing): then every tracked object
// costs one weak reference. Tracking calls are safe from any thread.
#pragma once

#include <glib-object.h>

#include <cstddef>
#include <map>
#include <string>

namespace velmar::gtk::ledger {

void enable();
bool enabled();

// Counts `object` live under `kind` until it is finalized; returns it. No-op when disabled.
template <class T>
T* track(T* object, const char* kind);
void track_object(gpointer object, const char* kind);

// g_bytes_new_with_free_func, the bytes counted live under `kind` until they are freed.
GBytes* new_bytes_with_free_func(gconstpointer data, std::size_t size, GDestroyNotify free_func,
                                 gpointer user_data, const char* kind);

struct Counts {
  std::map<std::string, long> live;     // kinds with objects alive now
  std::map<std::string, long> created;  // every object tracked so far, by kind
  long total_live() const;
};
Counts snapshot();

// One line: "live=<n> <kind>=<n>,... created <kind>=<n>,...".
std::string describe(const Counts& counts);

// Test-only: the next object tracked under `kind` gets one reference that nothing releases, as
// a forgotten unref would. Shows that the account sees a leak.
void leak_next_for_test(const char* kind);

template <class T>
T* track(T* object, const char* kind) {
  track_object(object, kind);
  return object;
}

}  // namespace velmar::gtk::ledger
