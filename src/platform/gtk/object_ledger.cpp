#include "platform/gtk/object_ledger.hpp"

#include <atomic>
#include <mutex>

namespace velmar::gtk::ledger {

namespace {

std::atomic<bool> on{false};

struct Book {
  std::mutex mutex;
  Counts counts;
  std::string leak_kind;  // test-only: the next object of this kind is leaked
};

Book& book() {
  static Book* b = new Book();  // lives as long as the last finalizer that may report to it
  return *b;
}

// The object's data under this key is freed when the object is finalized. Weak references would
// not do: GTK disposes of a widget when it is destroyed, whoever still holds a reference to it.
GQuark ledger_quark() {
  static const GQuark quark = g_quark_from_static_string("velmar-object-ledger");
  return quark;
}

// Counts one object of `kind` in; true when the caller is to leak it for a test.
bool count_in(const char* kind) {
  Book& b = book();
  std::lock_guard lock(b.mutex);
  ++b.counts.live[kind];
  ++b.counts.created[kind];
  if (!b.leak_kind.empty() && b.leak_kind == kind) {
    b.leak_kind.clear();
    return true;
  }
  return false;
}

void count_out(gpointer kind) {
  Book& b = book();
  std::lock_guard lock(b.mutex);
  auto it = b.counts.live.find(static_cast<const char*>(kind));
  if (it != b.counts.live.end() && --it->second == 0) b.counts.live.erase(it);
}

}  // namespace

void enable() {
  on.store(true);
}

bool enabled() {
  return on.load(std::memory_order_relaxed);
}

void track_object(gpointer object, const char* kind) {
  if (!object || !enabled()) return;
  const char* interned = g_intern_string(kind);
  const bool leak = count_in(interned);
  // Tracking an object again moves it to the new kind: the old entry counts itself out.
  g_object_set_qdata_full(G_OBJECT(object), ledger_quark(), const_cast<char*>(interned), count_out);
  if (leak) g_object_ref(object);
}

GBytes* new_bytes_with_free_func(gconstpointer data, std::size_t size, GDestroyNotify free_func,
                                 gpointer user_data, const char* kind) {
  if (!enabled()) return g_bytes_new_with_free_func(data, size, free_func, user_data);
  struct Owner {
    const char* kind;
    GDestroyNotify free_func;
    gpointer user_data;
  };
  auto* owner = new Owner{g_intern_string(kind), free_func, user_data};
  const bool leak = count_in(owner->kind);
  GBytes* bytes = g_bytes_new_with_free_func(
      data, size,
      [](gpointer p) {
        auto* o = static_cast<Owner*>(p);
        if (o->free_func) o->free_func(o->user_data);
        count_out(const_cast<char*>(o->kind));
        delete o;
      },
      owner);
  if (leak) g_bytes_ref(bytes);
  return bytes;
}

long Counts::total_live() const {
  long total = 0;
  for (const auto& [kind, n] : live) total += n;
  return total;
}

Counts snapshot() {
  Book& b = book();
  std::lock_guard lock(b.mutex);
  return b.counts;
}

std::string describe(const Counts& counts) {
  std::string out = "live=" + std::to_string(counts.total_live());
  const char* sep = " ";
  for (const auto& [kind, n] : counts.live) {
    out += sep + kind + "=" + std::to_string(n);
    sep = ",";
  }
  out += " created";
  sep = " ";
  for (const auto& [kind, n] : counts.created) {
    out += sep + kind + "=" + std::to_string(n);
    sep = ",";
  }
  return out;
}

void leak_next_for_test(const char* kind) {
  Book& b = book();
  std::lock_guard lock(b.mutex);
  b.leak_kind = kind;
}

}  // namespace velmar::gtk::ledger
