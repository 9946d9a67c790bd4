/*
 * Resolves per-user folders by the XDG rule. An environment variable holding an absolute path
 * wins; otherwise a fixed folder under the home directory is used; otherwise the result is
 * nothing. home() tries HOME, then the password entry for the real user id. base() applies the
 * rule, and the data and cache functions append the identifier to their base.
 */
#include "platform/user_dirs.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace lumra::platform {
namespace {

std::optional<std::filesystem::path> home() {
  // An empty or relative HOME is not used, so the password entry is tried next.
  if (const char* value = std::getenv("HOME"); value != nullptr && value[0] == '/') return std::filesystem::path(value);
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') {
    return std::filesystem::path(entry->pw_dir);
  }
  return std::nullopt;
}

// The XDG rule: the variable when it holds an absolute path, else HOME/fallback.
std::optional<std::filesystem::path> base(const char* variable, const char* fallback) {
  if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') {
    return std::filesystem::path(value);
  }
  auto dir = home();
  if (!dir) return std::nullopt;
  // For example, with no XDG_CACHE_HOME and HOME=/home/u, the cache base is /home/u/.cache.
  return *dir / fallback;
}

}  // namespace

std::optional<std::filesystem::path> config_base() { return base("XDG_CONFIG_HOME", ".config"); }

std::optional<std::filesystem::path> data_dir(std::string_view identifier) {
  auto dir = base("XDG_DATA_HOME", ".local/share");
  if (!dir) return std::nullopt;
  return *dir / identifier;
}

std::optional<std::filesystem::path> cache_dir(std::string_view identifier) {
  auto dir = base("XDG_CACHE_HOME", ".cache");
  if (!dir) return std::nullopt;
  return *dir / identifier;
}

}  // namespace lumra::platform
