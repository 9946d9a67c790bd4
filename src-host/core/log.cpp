/*
 * Writes one line per message to standard error as "[lumra level] message". A single shared mutex
 * keeps lines from different threads from interleaving.
 */
#include "core/log.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace lumra::log {
namespace {

std::mutex& output_mutex() {
  static std::mutex mutex;
  return mutex;
}

void write(const char* level, std::string_view message) {
  std::lock_guard lock(output_mutex());
  std::fprintf(stderr, "[lumra %s] %.*s\n", level, static_cast<int>(message.size()), message.data());
}

}  // namespace

bool debug_enabled() {
  // LUMRA_LOG is read only on the first call, so later changes to the environment have no effect.
  static const bool enabled = [] {
    const char* value = std::getenv("LUMRA_LOG");
    return value != nullptr && std::strcmp(value, "debug") == 0;
  }();
  return enabled;
}

void debug(std::string_view message) {
  if (debug_enabled()) write("debug", message);
}
void info(std::string_view message) { write("info", message); }
void error(std::string_view message) { write("error", message); }

}  // namespace lumra::log
