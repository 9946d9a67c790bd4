// Main-thread stall probe, loaded into the real window with LD_PRELOAD:
//   LD_PRELOAD=build/liblumra-main-stall-probe.so LUMRA_STALL_FILE=OUT
//     [LUMRA_STALL_CHOSEN_FOLDER=DIR] build/lumra
// A high-priority GLib timeout every 1 ms on the default main context
// records how long the main thread went without coming back to its loop;
// every gap of 2 ms or more is appended to OUT as it ends (the window may
// be killed rather than closed), one line "GAP_US END_US", END_US on CLOCK_MONOTONIC (node's process.hrtime), so a
// script can keep the gaps of the moments it measured.
// With LUMRA_STALL_CHOSEN_FOLDER, the folder chooser answers DIR by itself
// (shortly after it is shown, from the main loop, as a user would), so that
// an export or an import can run unattended.
// Only the program named by LUMRA_STALL_PROGRAM (default "lumra") is probed;
// the driver and the engine's helper processes inherit LD_PRELOAD too.

#include <dlfcn.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <glib-object.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <string>

namespace {

constexpr gint64 kReportedGapUs = 2000;

struct Probe {
  bool active = false;
  gint64 last = 0;
  int out = -1;
};

Probe& probe() {
  static Probe shared;
  return shared;
}

bool is_probed_program() {
  const char* wanted = std::getenv("LUMRA_STALL_PROGRAM");
  const std::string name = wanted != nullptr ? wanted : "lumra";
  char exe[4096];
  const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (length <= 0) return false;
  exe[length] = '\0';
  const char* base = std::strrchr(exe, '/');
  return name == (base != nullptr ? base + 1 : exe);
}

gboolean tick(gpointer) {
  Probe& p = probe();
  const gint64 now = g_get_monotonic_time();
  // The timer's own period is 1 ms; the rest of the gap is the main thread
  // busy elsewhere.
  if (p.last != 0 && now - p.last >= kReportedGapUs) {
    char line[64];
    const int length = std::snprintf(line, sizeof line, "%lld %lld\n", static_cast<long long>(now - p.last),
                                     static_cast<long long>(now));
    [[maybe_unused]] const ssize_t written = write(p.out, line, static_cast<std::size_t>(length));
  }
  p.last = now;
  return G_SOURCE_CONTINUE;
}

__attribute__((constructor)) void start() {
  if (std::getenv("LUMRA_STALL_FILE") == nullptr || !is_probed_program()) return;
  probe().out = open(std::getenv("LUMRA_STALL_FILE"), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  if (probe().out < 0) return;
  probe().active = true;
  g_timeout_add_full(G_PRIORITY_HIGH, 1, tick, nullptr, nullptr);
}

gboolean answer_chooser(gpointer dialog) {
  g_signal_emit_by_name(dialog, "response", -3 /* GTK_RESPONSE_ACCEPT */);
  g_object_unref(dialog);
  return G_SOURCE_REMOVE;
}

}  // namespace

// The chooser, answered by the probe when a folder is given.
extern "C" void gtk_native_dialog_show(void* dialog) {
  if (probe().active && std::getenv("LUMRA_STALL_CHOSEN_FOLDER") != nullptr) {
    g_timeout_add(50, answer_chooser, g_object_ref(dialog));
    return;
  }
  using Show = void (*)(void*);
  static const auto real = reinterpret_cast<Show>(dlsym(RTLD_NEXT, "gtk_native_dialog_show"));
  real(dialog);
}

extern "C" GFile* gtk_file_chooser_get_file(void* chooser) {
  if (probe().active) {
    if (const char* folder = std::getenv("LUMRA_STALL_CHOSEN_FOLDER")) return g_file_new_for_path(folder);
  }
  using Get = GFile* (*)(void*);
  static const auto real = reinterpret_cast<Get>(dlsym(RTLD_NEXT, "gtk_file_chooser_get_file"));
  return real(chooser);
}
