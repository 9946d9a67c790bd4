#include "sync/sync_worker.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/log.hpp"
#include "core/utf8.hpp"
#include "history/history_store.hpp"
#include "library/file_names.hpp"
#include "sync/atomic_write.hpp"
#include "sync/identity_line.hpp"
#include "sync/line_merge.hpp"
#include "sync/sync_names.hpp"
#include "sync/vanish_guard.hpp"

namespace lumra::sync {
namespace {

using nlohmann::json;

constexpr std::chrono::seconds kRootLookEvery{1};
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_DELETE | IN_ATTRIB | IN_ONLYDIR | IN_DONT_FOLLOW;
constexpr std::string_view kChangedOutside = "changed outside";
constexpr std::string_view kMerged = "merged";

std::string parent_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string joined(const std::string& directory, const std::string& name) {
  return directory.empty() ? name : directory + "/" + name;
}

// "Borrowing.md" -> {"Borrowing", ".md"}.
std::pair<std::string, std::string> split_extension(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {name, ""};
  return {name.substr(0, dot), name.substr(dot)};
}

// The extension a note is written with: the one it was imported with when
// that is a plain one, ".md" otherwise (as the export does).
std::string extension_of(std::string_view stored) {
  if (stored.size() < 2 || stored.size() > 16 || stored[0] != '.') return ".md";
  for (const char c : stored.substr(1)) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return ".md";
  }
  return std::string(stored);
}

// What a note's extension is stored as: none for ".md".
std::string stored_extension(const std::string& extension) { return extension == ".md" ? "" : extension; }

std::int64_t mtime_ns_of(const struct stat& info) {
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

FileLook look_of(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_size), mtime_ns_of(info), static_cast<std::uint64_t>(info.st_ino)};
}

bool same_look(const FileRow& row, const FileLook& look) {
  return row.size == look.size && row.mtime_ns == look.mtime_ns && row.inode == look.inode;
}

// lstat of `relative` below the root; none when it (or a folder on the way)
// is missing.
std::optional<struct stat> stat_at(const SyncRoot& root, const std::string& relative) {
  auto folder = root.find_folder(parent_of(relative));
  if (!folder || !folder.value()) return std::nullopt;
  struct stat info {};
  if (::fstatat(folder.value()->get(), name_of(relative).c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return info;
}

// Whether `name` is how `title` with `extension` is written, with or
// without a clash suffix " (N)".
bool name_fits(const std::string& name, const std::string& title, const std::string& extension) {
  const std::string base = library::safe_name(title, "Untitled note");
  if (!name.ends_with(extension)) return false;
  const std::string stem = name.substr(0, name.size() - extension.size());
  if (stem == base) return true;
  if (!stem.starts_with(base + " (") || !stem.ends_with(")")) return false;
  const std::string number = stem.substr(base.size() + 2, stem.size() - base.size() - 3);
  return !number.empty() && std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view state_name(int state) {
  static constexpr std::string_view names[] = {"off", "filling", "watching", "paused", "missing", "asking"};
  return names[state];
}

}  // namespace

std::string_view wire_name(Refusal refusal) {
  switch (refusal) {
    case Refusal::inside_data_folder: return "inside-data-folder";
    case Refusal::contains_data_folder: return "contains-data-folder";
    case Refusal::unusable: return "unusable";
  }
  return "unusable";
}

SyncWorker::SyncWorker(database::Connection& connection, std::filesystem::path data_folder, SyncListener listener)
    : connection_(connection), data_folder_(std::move(data_folder)), listener_(std::move(listener)),
      store_(connection) {
  status_ = {{"state", "off"},    {"folder", nullptr},   {"last_out", nullptr}, {"last_in", nullptr},
             {"conflicts", 0},    {"conflict_ids", json::array()}, {"asking", nullptr}};
}

SyncWorker::~SyncWorker() { detach(); }

// ---------------------------------------------------------------- state

void SyncWorker::set_state(State state) {
  state_ = state;
  (void)refresh_status();
}

Result<void> SyncWorker::refresh_status() {
  auto setting = store_.setting();
  if (!setting) return Error{setting.error()};
  setting_ = setting.value();
  auto conflicts = store_.conflict_ids();
  if (!conflicts) return Error{conflicts.error()};
  json status = {{"state", state_name(static_cast<int>(state_))},
                 {"folder", setting_ ? json(setting_->folder) : json(nullptr)},
                 {"last_out", setting_ && setting_->last_out ? json(*setting_->last_out) : json(nullptr)},
                 {"last_in", setting_ && setting_->last_in ? json(*setting_->last_in) : json(nullptr)},
                 {"conflicts", conflicts->size()},
                 {"conflict_ids", conflicts.value()},
                 {"asking", state_ == State::asking ? json{{"vanished", asking_.size()}} : json(nullptr)}};
  if (status != status_) {
    status_ = std::move(status);
    publish_status();
  }
  return {};
}

void SyncWorker::publish_status() {
  if (listener_.status) listener_.status(status_);
}

Result<void> SyncWorker::open() {
  auto setting = store_.setting();
  if (!setting) return Error{setting.error()};
  setting_ = setting.value();
  if (!setting_) {
    set_state(State::off);
    return {};
  }
  if (setting_->paused) {
    set_state(State::paused);
    return {};
  }
  return attach(false);
}

// Opens the root and starts watching it; the first step reconciles.
Result<void> SyncWorker::attach(bool filling) {
  detach();
  const std::filesystem::path folder = setting_->folder;
  auto root = SyncRoot::open(folder);
  if (!root) {
    log::error("sync: the folder cannot be used now: " + root.error());
    set_state(State::missing);
    return {};
  }
  root_.emplace(std::move(root.value()));
  inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_ < 0) log::error("sync: no file watcher (" + std::string(std::strerror(errno)) + "); scanning instead");
  watch_tree("");
  reconcile_ = true;
  filling_ = filling;
  fill_waits_until_ = Clock::time_point::max();
  set_state(filling ? State::filling : State::watching);
  return {};
}

void SyncWorker::detach() {
  if (inotify_ >= 0) ::close(inotify_);
  inotify_ = -1;
  watches_.clear();
  root_.reset();
  candidates_.clear();
  missing_since_.clear();
  stable_ = StableFiles();
  echoes_ = EchoLog();
}

// ---------------------------------------------------------------- commands

Result<json> SyncWorker::choose(const std::filesystem::path& folder) {
  if (auto checked = check_sync_root(folder, data_folder_); !checked) {
    const std::string& why = checked.error();
    const Refusal refusal = why.find("inside Lumra's data folder") != std::string::npos ? Refusal::inside_data_folder
                            : why.find("hold Lumra's data folder") != std::string::npos ? Refusal::contains_data_folder
                                                                                        : Refusal::unusable;
    log::info("sync: refused " + folder.string() + ": " + why);
    return json{{"refused", wire_name(refusal)}};
  }
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || ::access(folder.c_str(), R_OK | W_OK | X_OK) != 0) {
    return json{{"refused", wire_name(Refusal::unusable)}};
  }
  if (auto begun = store_.begin(); !begun) return Error{begun.error()};
  if (auto set = store_.set_folder(folder.string()); !set) return Error{set.error()};
  if (auto queued = store_.queue_unwritten(); !queued) return Error{queued.error()};
  if (auto committed = store_.commit(); !committed) return Error{committed.error()};
  auto setting = store_.setting();
  if (!setting) return Error{setting.error()};
  setting_ = setting.value();
  asking_.clear();
  if (auto attached = attach(true); !attached) return Error{attached.error()};
  return status_;
}

Result<json> SyncWorker::pause() {
  if (!setting_) return status_;
  if (auto paused = store_.set_paused(true); !paused) return Error{paused.error()};
  detach();
  set_state(State::paused);
  return status_;
}

Result<json> SyncWorker::resume() {
  if (!setting_) return status_;
  if (auto resumed = store_.set_paused(false); !resumed) return Error{resumed.error()};
  setting_->paused = false;
  asking_.clear();
  if (auto attached = attach(false); !attached) return Error{attached.error()};
  return status_;
}

Result<json> SyncWorker::stop() {
  detach();
  asking_.clear();
  if (auto begun = store_.begin(); !begun) return Error{begun.error()};
  if (auto forgot = store_.forget(); !forgot) return Error{forgot.error()};
  if (auto committed = store_.commit(); !committed) return Error{committed.error()};
  setting_.reset();
  set_state(State::off);
  return status_;
}

Result<json> SyncWorker::deletes(bool apply) {
  if (state_ != State::asking) return status_;
  std::vector<Vanished> vanished = std::exchange(asking_, {});
  if (auto begun = store_.begin(); !begun) return Error{begun.error()};
  json removed = json::array();
  for (const Vanished& gone : vanished) {
    if (auto dropped = store_.drop_file(gone.note_id); !dropped) return Error{dropped.error()};
    if (apply) {
      if (auto deleted = store_.delete_note(gone.note_id); !deleted) return Error{deleted.error()};
      if (auto cleared = store_.drop_conflict(gone.note_id); !cleared) return Error{cleared.error()};
      removed.push_back(gone.note_id);
    } else if (auto queued = store_.queue_out(gone.note_id); !queued) {
      return Error{queued.error()};
    }
  }
  if (apply) {
    if (auto stamped = store_.stamp_in(); !stamped) return Error{stamped.error()};
  }
  if (auto committed = store_.commit(); !committed) return Error{committed.error()};
  for (const Vanished& gone : vanished) missing_since_.erase(gone.path);
  if (apply && listener_.notes_changed) {
    listener_.notes_changed({{"note_ids", json::array()}, {"removed_ids", removed}, {"folders_changed", false}});
  }
  set_state(State::watching);
  return status_;
}

Result<json> SyncWorker::conflict(std::int64_t note_id) {
  auto conflict = store_.conflict(note_id);
  if (!conflict) return Error{conflict.error()};
  auto note = store_.note(note_id);
  if (!note) return Error{note.error()};
  if (!conflict.value() || !note.value()) return Error{"no conflict for this note"};
  auto draft = store_.draft(note_id);
  if (!draft) return Error{draft.error()};
  auto file = store_.file_of(note_id);
  if (!file) return Error{file.error()};
  const std::optional<std::string> base = file.value() ? file.value()->base : std::nullopt;
  return json{{"note_id", note_id},
              {"base", base ? json(*base) : json(nullptr)},
              {"ours", draft.value() ? *draft.value() : note.value()->content},
              {"theirs", conflict.value()->theirs},
              {"theirs_label", conflict.value()->label}};
}

Result<json> SyncWorker::resolve(std::int64_t note_id, const std::string& content) {
  auto conflict = store_.conflict(note_id);
  if (!conflict) return Error{conflict.error()};
  if (!conflict.value()) return Error{"no conflict for this note"};
  if (!is_valid_utf8(content)) return Error{"the text is not valid UTF-8"};
  if (auto begun = store_.begin(); !begun) return Error{begun.error()};
  auto note = store_.note(note_id);
  if (!note) return Error{note.error()};
  if (!note.value()) return Error{"no conflict for this note"};
  if (note.value()->content != content) {
    if (auto set = store_.set_text(note_id, content, kMerged); !set) return Error{set.error()};
  }
  // The merge is the new common text; the file is written from it.
  if (auto file = store_.file_of(note_id); file && file.value()) {
    FileRow row = *file.value();
    row.base = content;
    if (auto put = store_.put_file(row); !put) return Error{put.error()};
  }
  if (auto dropped = store_.drop_draft(note_id); !dropped) return Error{dropped.error()};
  if (auto cleared = store_.drop_conflict(note_id); !cleared) return Error{cleared.error()};
  if (auto queued = store_.queue_out(note_id); !queued) return Error{queued.error()};
  if (auto committed = store_.commit(); !committed) return Error{committed.error()};
  if (root_ && conflict.value()->copy_path) {
    const std::string& copy = *conflict.value()->copy_path;
    if (auto folder = root_->find_folder(parent_of(copy)); folder && folder.value()) {
      ::unlinkat(folder.value()->get(), name_of(copy).c_str(), 0);
      echoes_.forget(copy);
    }
  }
  (void)refresh_status();
  return status_;
}

// ---------------------------------------------------------------- the round

bool SyncWorker::step(Clock::time_point now) {
  if (!setting_ || state_ == State::off || state_ == State::paused) return false;
  if (!check_root(now)) return false;
  if (state_ == State::asking) return false;
  if (reconcile_) {
    reconcile_ = false;
    fill_waits_until_ = now + 5 * kSettleTime;
    scan(now, true);
    next_scan_ = now + (inotify_ >= 0 ? kScanEveryWatched : kScanEvery);
  }
  read_events();
  if (now >= next_scan_) {
    scan(now, false);
    next_scan_ = now + (inotify_ >= 0 ? kScanEveryWatched : kScanEvery);
  }
  settle(now);
  if (state_ == State::asking) return false;
  // A chosen folder's own notes are taken in before the library is written
  // out, so that a note both hold is matched rather than written twice
  // (within reason: a file that never settles does not hold the fill up).
  if (filling_ && !candidates_.empty() && now < fill_waits_until_) return false;
  auto more = write_out();
  if (!more) {
    log::error("sync: writing notes out failed: " + more.error());
    return false;
  }
  if (!more.value() && filling_) {
    filling_ = false;
    if (listener_.progress && fill_total_ > 0 && fill_reported_ != Clock::time_point{}) {
      listener_.progress({"sync folder", "sqlite:app.db", "filling", 1, 1, fill_total_, fill_total_, "notes"});
    }
    log::info("sync: the folder holds the library (" + std::to_string(fill_done_) + " notes written)");
    fill_total_ = fill_done_ = 0;
    set_state(State::watching);
  }
  return more.value();
}

// The root still there and the same folder; otherwise "missing" until it is
// back. Nothing is deleted meanwhile.
bool SyncWorker::check_root(Clock::time_point now) {
  if (now < next_root_look_ && state_ != State::missing) return true;
  if (now < next_root_look_) return false;
  next_root_look_ = now + kRootLookEvery;
  const RootLook look = look_at_root(setting_->folder);
  if (state_ == State::missing) {
    if (!look.present) return false;
    log::info("sync: the folder is back");
    (void)attach(false);
    return state_ != State::missing;
  }
  if (!root_) return false;
  const RootLook& expected = root_->look();
  if (!look.present || look.device != expected.device || look.inode != expected.inode) {
    log::error("sync: the folder " + setting_->folder + " is gone or was replaced; pausing, nothing is deleted");
    detach();
    set_state(State::missing);
    return false;
  }
  return true;
}

void SyncWorker::watch_tree(const std::string& relative) {
  if (!root_) return;
  auto folder = root_->find_folder(relative);
  if (!folder || !folder.value()) return;
  if (inotify_ >= 0) {
    const std::string full = (std::filesystem::path(setting_->folder) / relative).string();
    const int watch = ::inotify_add_watch(inotify_, full.c_str(), kWatchMask);
    if (watch >= 0) watches_[watch] = relative;
  }
  const int fd = ::openat(folder.value()->get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* directory = ::fdopendir(fd);
  if (directory == nullptr) {
    ::close(fd);
    return;
  }
  std::vector<std::string> children;
  while (const dirent* entry = ::readdir(directory)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (entry->d_type == DT_DIR) {
      const std::string child = joined(relative, name);
      if (classify_path(child, true).kind == PathKind::directory) children.push_back(child);
    }
  }
  ::closedir(directory);
  for (const std::string& child : children) watch_tree(child);
}

void SyncWorker::read_events() {
  if (inotify_ < 0) return;
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(inotify_, buffer, sizeof buffer);
    if (got <= 0) {
      if (got < 0 && errno == EINTR) continue;
      return;
    }
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) {
        next_scan_ = Clock::time_point{};  // lost events: scan everything now
        continue;
      }
      const auto directory = watches_.find(event->wd);
      if (directory == watches_.end()) continue;
      if (event->mask & IN_IGNORED) {
        watches_.erase(directory);
        continue;
      }
      if (event->len == 0) continue;
      const std::string path = joined(directory->second, event->name);
      if (event->mask & IN_ISDIR) {
        if (event->mask & (IN_CREATE | IN_MOVED_TO)) {
          if (classify_path(path, true).kind == PathKind::directory) {
            watch_tree(path);
            next_scan_ = Clock::time_point{};  // its files may have come before the watch
          }
        } else if (event->mask & (IN_DELETE | IN_MOVED_FROM)) {
          next_scan_ = Clock::time_point{};
        }
        continue;
      }
      candidates_.insert(path);
    }
  }
}

// Walks the tree's stat data (no file is read) and takes as candidates the
// note files whose stat differs from what was synced, and the synced files
// that are gone. At start, a file unchanged for the settle time is taken
// without waiting for a second look.
void SyncWorker::scan(Clock::time_point now, bool at_start) {
  if (!root_) return;
  auto rows = store_.files();
  if (!rows) {
    log::error("sync: reading the synced files failed: " + rows.error());
    return;
  }
  std::unordered_map<std::string, const FileRow*> by_path;
  by_path.reserve(rows->size());
  for (const FileRow& row : rows.value()) by_path.emplace(row.path, &row);
  std::set<std::string> seen;
  const std::int64_t wall_now =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  auto top = root_->find_folder("");
  if (!top || !top.value()) return;
  const std::function<void(const std::string&, int)> walk = [&](const std::string& relative, int fd) {
    const int copy = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0) return;
    DIR* directory = ::fdopendir(copy);
    if (directory == nullptr) {
      ::close(copy);
      return;
    }
    while (const dirent* entry = ::readdir(directory)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      const std::string path = joined(relative, name);
      struct stat info {};
      if (::fstatat(::dirfd(directory), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISDIR(info.st_mode)) {
        if (classify_path(path, true).kind != PathKind::directory) continue;
        const int child = ::openat(::dirfd(directory), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) continue;
        walk(path, child);
        ::close(child);
        continue;
      }
      if (!S_ISREG(info.st_mode)) continue;  // links are never followed
      const PathKind kind = classify_path(path, false).kind;
      if (kind != PathKind::note && kind != PathKind::conflict_copy) continue;
      seen.insert(path);
      const FileLook look = look_of(info);
      const auto row = by_path.find(path);
      if (row != by_path.end() && same_look(*row->second, look)) continue;
      if (at_start && wall_now - look.mtime_ns >= std::chrono::nanoseconds(kSettleTime).count()) {
        stable_.look(path, look, now - kSettleTime);
      }
      candidates_.insert(path);
    }
    ::closedir(directory);
  };
  walk("", top.value()->get());
  for (const FileRow& row : rows.value()) {
    if (!seen.contains(row.path)) candidates_.insert(row.path);
  }
}

// Looks at every candidate: our own writes and unchanged files go, stable
// files and files gone for the settle time are applied in one transaction.
void SyncWorker::settle(Clock::time_point now) {
  if (!root_ || candidates_.empty()) return;
  std::vector<std::string> ready;
  std::vector<Vanished> vanished;
  for (auto at = candidates_.begin(); at != candidates_.end();) {
    const std::string& path = *at;
    const PathClass kind = classify_path(path, false);
    if (kind.kind != PathKind::note && kind.kind != PathKind::conflict_copy) {
      at = candidates_.erase(at);
      continue;
    }
    auto row = store_.file_at(path);
    if (!row) {
      log::error("sync: " + row.error());
      return;
    }
    const auto info = stat_at(*root_, path);
    if (!info || !S_ISREG(info->st_mode)) {
      stable_.vanished(path);
      if (!row.value()) {
        missing_since_.erase(path);
        at = candidates_.erase(at);
        continue;
      }
      // Longer than a new file takes to settle, so that a rename's new
      // name is taken (the same note) before its old name counts as gone.
      const auto since = missing_since_.emplace(path, now).first->second;
      if (now - since >= 2 * kSettleTime) {
        vanished.push_back({row.value()->note_id, path});
        at = candidates_.erase(at);
      } else {
        ++at;
      }
      continue;
    }
    missing_since_.erase(path);
    const FileLook look = look_of(*info);
    if (row.value() && same_look(*row.value(), look)) {
      at = candidates_.erase(at);
      continue;
    }
    if (stable_.look(path, look, now)) {
      ready.push_back(path);
      at = candidates_.erase(at);
    } else {
      ++at;
    }
  }
  if (!vanished.empty()) {
    auto known = store_.file_count();
    const std::size_t count = known ? static_cast<std::size_t>(known.value()) : 0;
    switch (judge_vanished(count, vanished.size(), root_->look(), look_at_root(setting_->folder))) {
      case VanishVerdict::delete_them: break;
      case VanishVerdict::pause_root_gone:
        detach();
        set_state(State::missing);
        return;
      case VanishVerdict::ask_many:
        log::info("sync: " + std::to_string(vanished.size()) + " notes vanished from the folder at once; asking");
        asking_ = std::move(vanished);
        vanished.clear();
        set_state(State::asking);
        break;
    }
  }
  if (ready.empty() && vanished.empty()) return;
  if (auto applied = apply_in(ready, vanished); !applied) log::error("sync: taking changes in failed: " + applied.error());
}

// ---------------------------------------------------------------- in

Result<void> SyncWorker::apply_in(const std::vector<std::string>& paths, const std::vector<Vanished>& vanished) {
  json changed = {{"note_ids", json::array()}, {"removed_ids", json::array()}, {"folders_changed", false}};
  if (auto begun = store_.begin(); !begun) return begun;
  for (const std::string& path : paths) {
    const PathClass kind = classify_path(path, false);
    auto applied =
        kind.kind == PathKind::conflict_copy ? apply_copy(path, kind.original, changed) : apply_file(path, changed);
    if (!applied) log::error("sync: skipped \"" + path + "\": " + applied.error());
  }
  for (const Vanished& gone : vanished) {
    auto still = store_.file_at(gone.path);
    if (!still) return Error{still.error()};
    if (!still.value() || still.value()->note_id != gone.note_id) continue;  // moved: the same note elsewhere
    auto note = store_.note(gone.note_id);
    if (!note) return Error{note.error()};
    if (auto dropped = store_.drop_file(gone.note_id); !dropped) return dropped;
    echoes_.forget(gone.path);
    if (!note.value()) continue;
    if (auto deleted = store_.delete_note(gone.note_id); !deleted) return deleted;
    (void)store_.drop_conflict(gone.note_id);
    changed["removed_ids"].push_back(gone.note_id);
  }
  const bool any = !changed["note_ids"].empty() || !changed["removed_ids"].empty();
  if (any) {
    if (auto stamped = store_.stamp_in(); !stamped) return stamped;
  }
  if (auto committed = store_.commit(); !committed) return committed;
  if (any && listener_.notes_changed) listener_.notes_changed(changed);
  return refresh_status();
}

// The folder of `directory` ("" is the root: the folder named after the
// sync folder itself, as an import does), made with its parents when
// missing.
Result<std::int64_t> SyncWorker::folder_for(const std::string& directory, bool& made) {
  auto folders = store_.folders();
  if (!folders) return Error{folders.error()};
  const std::string wanted = directory.empty() ? library::safe_name(std::filesystem::path(setting_->folder).filename().string(), "Untitled folder") : directory;
  const auto directories = folder_directories(folders.value());
  for (const auto& [id, path] : directories) {
    if (path == wanted) return id;
  }
  // The nearest known parent, then one folder per missing part.
  std::optional<std::int64_t> parent;
  std::string parent_name;
  std::string rest = wanted;
  for (std::string prefix = parent_of(wanted); !prefix.empty(); prefix = parent_of(prefix)) {
    for (const auto& [id, path] : directories) {
      if (path != prefix) continue;
      parent = id;
      for (const FolderRow& folder : folders.value()) {
        if (folder.id == id) parent_name = folder.name;
      }
      rest = wanted.substr(prefix.size() + 1);
      break;
    }
    if (parent) break;
  }
  std::int64_t id = 0;
  std::size_t start = 0;
  while (start <= rest.size()) {
    const auto slash = rest.find('/', start);
    const std::string part = rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    const std::string name = parent ? parent_name + "/" + part : part;
    auto added = store_.add_folder(name, parent);
    if (!added) return Error{added.error()};
    id = added.value();
    made = true;
    parent = id;
    parent_name = name;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return id;
}

Result<void> SyncWorker::apply_file(const std::string& path, json& changed) {
  auto read = read_file(*root_, path);
  if (!read) return Error{read.error()};
  if (!read.value()) return {};  // gone meanwhile: the watcher says so
  const FileRead& file = *read.value();
  const auto info = stat_at(*root_, path);
  const std::uint64_t inode = info ? static_cast<std::uint64_t>(info->st_ino) : 0;
  auto at_path = store_.file_at(path);
  if (!at_path) return Error{at_path.error()};
  if (at_path.value() && at_path.value()->hash == file.state.hash) {
    FileRow row = *at_path.value();
    row.size = file.state.size;
    row.mtime_ns = file.state.mtime_ns;
    row.inode = inode;
    echoes_.remember(path, file.state);
    return store_.put_file(row);
  }
  if (at_path.value() && echoes_.judge(path, file.state) != Echo::outside_change) return {};
  if (!is_valid_utf8(file.bytes)) return Error{"it is not UTF-8 text"};
  const IdentifiedText text = without_identity(file.bytes);
  const auto [stem, extension] = split_extension(name_of(path));
  const std::string directory = parent_of(path);

  std::optional<std::int64_t> note_id;
  bool unknown_id = false;  // the file carries an id no note here has
  if (text.id) {
    auto known = store_.note_of_uid(*text.id);
    if (!known) return Error{known.error()};
    if (known.value() && !known.value()->in_library) {
      // Its note was deleted here while the file changed there: it stays in
      // the Trash, and the file is left alone.
      return Error{"its note is in the Trash"};
    }
    if (known.value()) note_id = known.value()->note_id;
    unknown_id = !known.value();
  }
  // The id's file still where it was: this is a copy, a note of its own.
  bool copied = false;
  if (note_id) {
    auto original = store_.file_of(*note_id);
    if (!original) return Error{original.error()};
    if (original.value() && original.value()->path != path) {
      const auto there = stat_at(*root_, original.value()->path);
      if (there && S_ISREG(there->st_mode)) {
        note_id.reset();
        copied = true;
      }
    }
  }
  if (!note_id && at_path.value()) note_id = at_path.value()->note_id;
  echoes_.remember(path, file.state);

  if (note_id) {
    auto note = store_.note(*note_id);
    if (!note) return Error{note.error()};
    if (!note.value()) return Error{"its note is gone"};
    auto previous = store_.file_of(*note_id);
    if (!previous) return Error{previous.error()};
    FileRow row = previous.value().value_or(FileRow{*note_id, path, 0, 0, 0, "", std::nullopt});
    bool touched = false;
    // Two machines that each gave the note an id agree on the file's, so
    // neither writes its own back for ever.
    if (unknown_id) {
      if (auto adopted = store_.adopt_uid(*note_id, *text.id); !adopted) return adopted;
    }
    if (previous.value() && previous.value()->path != path) {
      // Renamed or moved by hand (or on another machine): the same note.
      bool made = false;
      auto folder = folder_for(directory, made);
      if (!folder) return Error{folder.error()};
      const std::string title = name_fits(name_of(path), note.value()->title, extension) ? note.value()->title : stem;
      if (title != note.value()->title || folder.value() != note.value()->folder_id ||
          stored_extension(extension) != note.value()->extension) {
        if (auto placed = store_.place_note(*note_id, title, folder.value(), stored_extension(extension)); !placed) {
          return placed;
        }
        touched = true;
      }
      if (made) changed["folders_changed"] = true;
      echoes_.forget(previous.value()->path);
    }
    row.path = path;
    row.size = file.state.size;
    row.mtime_ns = file.state.mtime_ns;
    row.inode = inode;
    row.hash = file.state.hash;
    bool text_changed = false;
    if (auto applied = apply_text(*note_id, note.value()->content, previous.value() ? row.base : std::nullopt,
                                  text.content, name_of(path), row, text_changed);
        !applied) {
      return applied;
    }
    if (touched || text_changed) changed["note_ids"].push_back(*note_id);
    if (auto put = store_.put_file(row); !put) return put;
    // The file must carry the note's id (and the merge): write it out again
    // unless it already is what we would write.
    return write_back_unless_same(*note_id, file.state.hash);
  }

  // A new file: a note of the folder of its directory, unless a note of that
  // folder and title had no file yet (the first merge of a folder that
  // already held notes): the same text matches, another is a conflict.
  bool made = false;
  auto folder = folder_for(directory, made);
  if (!folder) return Error{folder.error()};
  if (made) changed["folders_changed"] = true;
  FileRow row{0, path, file.state.size, file.state.mtime_ns, inode, file.state.hash, text.content};
  auto unsynced = store_.unsynced_note(folder.value(), stem);
  if (!unsynced) return Error{unsynced.error()};
  if (unsynced.value()) {
    row.note_id = unsynced.value()->id;
    if (unknown_id) {
      if (auto adopted = store_.adopt_uid(row.note_id, *text.id); !adopted) return adopted;
    }
    if (unsynced.value()->content != text.content) {
      row.base.reset();
      if (auto marked = store_.put_conflict({row.note_id, text.content, name_of(path), std::nullopt}); !marked) {
        return marked;
      }
    }
    if (auto put = store_.put_file(row); !put) return put;
    return store_.queue_out(row.note_id);
  }
  std::optional<std::string> uid;
  if (text.id && !copied) uid = text.id;
  auto added = store_.add_note(stem, text.content, folder.value(), stored_extension(extension), uid);
  if (!added) return Error{added.error()};
  row.note_id = added.value();
  changed["note_ids"].push_back(row.note_id);
  if (auto put = store_.put_file(row); !put) return put;
  return write_back_unless_same(row.note_id, file.state.hash);
}

// After a change from outside: the file is written again only when it is
// not already what we would write (it lacks the note's id, or a merge
// changed the text); otherwise the triggers' queue entry goes.
Result<void> SyncWorker::write_back_unless_same(std::int64_t note_id, const std::string& file_hash) {
  auto note = store_.note(note_id);
  if (!note) return Error{note.error()};
  if (note.value() && content_hash(with_identity(note.value()->content, note.value()->uid)) == file_hash) {
    return store_.unqueue(note_id);
  }
  return store_.queue_out(note_id);
}

// The rules for a file whose text differs from the note's.
Result<void> SyncWorker::apply_text(std::int64_t note_id, const std::string& ours,
                                    const std::optional<std::string>& base, const std::string& theirs,
                                    const std::string& label, FileRow& row, bool& changed) {
  if (theirs == ours) {
    row.base = theirs;
    return {};
  }
  // A text this note had since it was last synced is our own write whose
  // record a stop cut off (the file renamed into place, the process killed
  // before the row was written): not a change from outside. The current
  // text goes out over it. Only a note changed since its last sync can have
  // such a write, so the common case (the note unchanged) reads no version.
  if (base && *base != theirs && *base != ours) {
    auto own = had_since(note_id, *base, theirs);
    if (!own) return Error{own.error()};
    if (own.value()) {
      row.base = theirs;
      return {};
    }
  }
  auto draft = store_.draft(note_id);
  if (!draft) return Error{draft.error()};
  const auto mark = [&](const std::string& other) -> Result<void> {
    log::info("sync: conflict on note " + std::to_string(note_id) + " with \"" + label + "\"");
    return store_.put_conflict({note_id, other, label, std::nullopt});
  };
  if (draft.value()) return mark(theirs);  // unsaved typing is never overwritten
  if (base && *base == ours) {
    if (auto set = store_.set_text(note_id, theirs, kChangedOutside); !set) return set;
    row.base = theirs;
    changed = true;
    return store_.drop_conflict(note_id);
  }
  if (!base) return mark(theirs);
  const MergedText merged = merge_lines(*base, ours, theirs, "Lumra", label);
  if (merged.conflicts > 0) return mark(theirs);
  if (auto set = store_.set_text(note_id, merged.text, kMerged); !set) return set;
  row.base = merged.text;
  changed = true;
  return {};
}

// An engine's conflict copy: a conflict on its original's note with the
// copy's text; resolving removes the copy.
Result<void> SyncWorker::apply_copy(const std::string& path, const std::string& original, json& changed) {
  auto owner = store_.file_at(original);
  if (!owner) return Error{owner.error()};
  if (!owner.value()) return Error{"its original \"" + original + "\" is not a synced note"};
  auto read = read_file(*root_, path);
  if (!read) return Error{read.error()};
  if (!read.value()) return {};
  if (!is_valid_utf8(read.value()->bytes)) return Error{"it is not UTF-8 text"};
  const std::string text = without_identity(read.value()->bytes).content;
  const std::int64_t note_id = owner.value()->note_id;
  auto note = store_.note(note_id);
  if (!note) return Error{note.error()};
  if (!note.value() || note.value()->content == text) return {};
  // Edits made apart on two machines: the engine kept one side under the
  // name (taken already) and the other in the copy. Merged against the
  // newest text this note had that is neither side (the text both had
  // before), edits of different lines come together; the copy then goes.
  auto draft = store_.draft(note_id);
  if (!draft) return Error{draft.error()};
  if (!draft.value()) {
    auto base = common_text(note_id, note.value()->content, text);
    if (!base) return Error{base.error()};
    if (base.value()) {
      const MergedText merged = merge_lines(*base.value(), note.value()->content, text, "Lumra", name_of(path));
      if (merged.conflicts == 0) {
        if (auto set = store_.set_text(note_id, merged.text, kMerged); !set) return set;
        if (auto folder = root_->find_folder(parent_of(path)); folder && folder.value()) {
          ::unlinkat(folder.value()->get(), name_of(path).c_str(), 0);
        }
        log::info("sync: merged the conflict copy \"" + path + "\" into note " + std::to_string(note_id));
        changed["note_ids"].push_back(note_id);
        return store_.queue_out(note_id);
      }
    }
  }
  log::info("sync: conflict copy \"" + path + "\" of note " + std::to_string(note_id));
  return store_.put_conflict({note_id, text, name_of(path), path});
}

// The first of the note's newest `limit` kept texts, newest first, that
// `stop` takes; none when it takes none.
Result<std::optional<std::string>> SyncWorker::first_version(std::int64_t note_id, std::int64_t limit,
                                                            const std::function<bool(const std::string&)>& stop) {
  auto ids = store_.version_ids(note_id, limit);
  if (!ids) return Error{ids.error()};
  history::HistoryStore history(connection_);
  for (const std::int64_t id : ids.value()) {
    auto version = history.version(id);
    if (!version) return Error{version.error()};
    if (stop(version->content)) return std::optional<std::string>(std::move(version->content));
  }
  return std::optional<std::string>();
}

// Whether the note had `text` among the versions newer than the one that
// holds `base` (its last synced text), looking back a bounded way.
Result<bool> SyncWorker::had_since(std::int64_t note_id, const std::string& base, const std::string& text) {
  auto found = first_version(note_id, 64, [&](const std::string& content) { return content == base || content == text; });
  if (!found) return Error{found.error()};
  return found.value() && *found.value() == text && text != base;
}

// The newest kept text of the note that is neither `ours` nor `theirs`,
// among its last few versions: the text both sides had before they parted.
Result<std::optional<std::string>> SyncWorker::common_text(std::int64_t note_id, const std::string& ours,
                                                          const std::string& theirs) {
  return first_version(note_id, 16, [&](const std::string& content) { return content != ours && content != theirs; });
}

// ---------------------------------------------------------------- out

// Each folder's directory, as the export names them: a top-level folder's
// whole name, a nested folder's last part, made safe and distinct within
// its parent. Oldest folders claim their names first, so a name stays put.
std::map<std::int64_t, std::string> SyncWorker::folder_directories(const std::vector<FolderRow>& folders) {
  std::map<std::int64_t, const FolderRow*> by_id;
  for (const FolderRow& folder : folders) by_id[folder.id] = &folder;
  std::map<std::int64_t, std::string> directories;
  std::map<std::string, library::NameSet> names;
  const std::function<std::string(const FolderRow&, int)> directory_of = [&](const FolderRow& folder,
                                                                             int depth) -> std::string {
    if (const auto known = directories.find(folder.id); known != directories.end()) return known->second;
    const FolderRow* parent = nullptr;
    if (folder.parent && depth < 64) {
      const auto found = by_id.find(*folder.parent);
      if (found != by_id.end() && found->second != &folder) parent = found->second;
    }
    std::string inside = parent ? directory_of(*parent, depth + 1) : "";
    std::string leaf = folder.name;
    if (parent) {
      if (folder.name.starts_with(parent->name + "/")) {
        leaf = folder.name.substr(parent->name.size() + 1);
      } else if (const auto slash = folder.name.rfind('/'); slash != std::string::npos) {
        leaf = folder.name.substr(slash + 1);
      }
    }
    const std::string name = names[inside].claim(library::safe_name(leaf, "Untitled folder"), "");
    return directories[folder.id] = joined(inside, name);
  };
  for (const FolderRow& folder : folders) directory_of(folder, 0);
  return directories;
}

// A free path for a note in `directory`: "<title><ext>", or with " (2)",
// " (3)", ... when another note's file or a file we do not know is there.
std::string SyncWorker::claim_path(const std::string& directory, const std::string& title,
                                   const std::string& extension, std::int64_t note_id,
                                   const std::set<std::string>& claimed) {
  const std::string base = library::safe_name(title, "Untitled note");
  for (int number = 1;; ++number) {
    const std::string name = number == 1 ? base + extension : base + " (" + std::to_string(number) + ")" + extension;
    const std::string path = joined(directory, name);
    if (claimed.contains(library::compared_form(path))) continue;
    auto row = store_.file_at(path);
    if (row && row.value() && row.value()->note_id != note_id) continue;
    if (!(row && row.value()) && stat_at(*root_, path)) continue;
    return path;
  }
}

void SyncWorker::remove_empty_folders(std::string directory) {
  while (!directory.empty() && root_) {
    auto parent = root_->find_folder(parent_of(directory));
    if (!parent || !parent.value()) return;
    if (::unlinkat(parent.value()->get(), name_of(directory).c_str(), AT_REMOVEDIR) != 0) return;
    directory = parent_of(directory);
  }
}

// Writes a step's worth of queued notes; true when more are queued.
Result<bool> SyncWorker::write_out() {
  if (!root_) return false;
  auto entries = store_.outbox(kNotesPerStep);
  if (!entries) return Error{entries.error()};
  if (entries->empty()) return false;
  if (filling_ && fill_total_ == 0) {
    auto size = store_.outbox_size();
    fill_total_ = size ? size.value() : 0;
    fill_started_ = Clock::now();
  }
  auto folders = store_.folders();
  if (!folders) return Error{folders.error()};
  const auto directories = folder_directories(folders.value());

  struct Done {
    OutboxEntry entry;
    std::optional<FileRow> row;  // none: the file row goes
  };
  std::vector<Done> done;
  std::set<std::string> claimed;
  bool wrote = false;
  // New files written without a flush each, flushed together below.
  bool unflushed = false;
  for (const OutboxEntry& entry : entries.value()) {
    auto note = store_.note(entry.note_id);
    if (!note) return Error{note.error()};
    auto previous = store_.file_of(entry.note_id);
    if (!previous) return Error{previous.error()};
    if (!note.value()) {
      // In the Trash (or gone): its file goes, unless changed outside since.
      if (previous.value()) {
        const FileRow& row = *previous.value();
        const auto info = stat_at(*root_, row.path);
        if (info && same_look(row, look_of(*info))) {
          if (auto folder = root_->find_folder(parent_of(row.path)); folder && folder.value()) {
            ::unlinkat(folder.value()->get(), name_of(row.path).c_str(), 0);
            wrote = true;
          }
          remove_empty_folders(parent_of(row.path));
        }
        echoes_.forget(row.path);
      }
      done.push_back({entry, std::nullopt});
      continue;
    }
    auto conflict = store_.conflict(entry.note_id);
    if (!conflict) return Error{conflict.error()};
    if (conflict.value()) {
      done.push_back({entry, previous.value()});  // neither text is overwritten until resolved
      continue;
    }
    const NoteRow& current = *note.value();
    const std::string extension = extension_of(current.extension);
    const auto directory = directories.find(current.folder_id);
    const std::string folder = directory != directories.end() ? directory->second : "";
    std::string path;
    if (previous.value() && parent_of(previous.value()->path) == folder &&
        name_fits(name_of(previous.value()->path), current.title, extension)) {
      path = previous.value()->path;
    } else {
      path = claim_path(folder, current.title, extension, entry.note_id, claimed);
    }
    claimed.insert(library::compared_form(path));
    const std::string bytes = with_identity(current.content, current.uid);
    std::optional<FileState> last_read;
    if (previous.value()) {
      last_read = FileState{previous.value()->size, previous.value()->mtime_ns, previous.value()->hash};
      if (previous.value()->path != path) {
        // Renamed or moved: the file follows, as one rename.
        const std::string& from = previous.value()->path;
        auto source = root_->find_folder(parent_of(from));
        auto target = root_->make_folder(parent_of(path));
        const auto info = stat_at(*root_, from);
        if (source && source.value() && target && info && same_look(*previous.value(), look_of(*info)) &&
            ::renameat2(source.value()->get(), name_of(from).c_str(), target.value().get(), name_of(path).c_str(),
                        RENAME_NOREPLACE) == 0) {
          echoes_.moved(from, path);
          remove_empty_folders(parent_of(from));
          wrote = true;
        } else {
          last_read.reset();  // written anew; the old file stays as it was
        }
      }
    }
    FileRow row = previous.value().value_or(FileRow{entry.note_id, path, 0, 0, 0, "", std::nullopt});
    row.path = path;
    if (last_read && last_read->hash == content_hash(bytes)) {
      done.push_back({entry, row});
      continue;
    }
    // A first fill, or a step of many new notes (an import, 1,000 notes
    // made on another machine's library), writes new files by the hundred:
    // one flush of the file system per step instead of two per file, since
    // nothing is recorded before it. A file that replaces one is flushed
    // before its rename, so a power cut never leaves it empty.
    const bool batched = filling_ || (!last_read && entries->size() > 1);
    unflushed = unflushed || batched;
    auto written = write_file(*root_, path, bytes, last_read, batched ? Flush::by_caller : Flush::each);
    if (!written) {
      log::error("sync: could not write \"" + path + "\": " + written.error());
      done.push_back({entry, previous.value()});
      continue;
    }
    if (written->outcome == WriteOutcome::conflict) {
      // Changed outside since we read it: it is read first (a merge or a
      // conflict), which queues the note again when there is more to write.
      candidates_.insert(path);
      if (previous.value()) done.push_back({entry, previous.value()});
      continue;
    }
    const auto info = stat_at(*root_, path);
    row.size = written->state.size;
    row.mtime_ns = written->state.mtime_ns;
    row.inode = info ? static_cast<std::uint64_t>(info->st_ino) : 0;
    row.hash = written->state.hash;
    row.base = current.content;
    echoes_.remember(path, written->state);
    done.push_back({entry, row});
    wrote = true;
  }
  if (unflushed && ::syncfs(root_->descriptor()) != 0) {
    return Error{"could not flush the sync folder: " + std::string(std::strerror(errno))};
  }
  if (auto begun = store_.begin(); !begun) return Error{begun.error()};
  for (const Done& item : done) {
    if (item.row) {
      if (auto put = store_.put_file(*item.row); !put) return Error{put.error()};
    } else if (auto dropped = store_.drop_file(item.entry.note_id); !dropped) {
      return Error{dropped.error()};
    }
    if (!item.row) (void)store_.drop_conflict(item.entry.note_id);
    if (auto cleared = store_.clear_out(item.entry); !cleared) return Error{cleared.error()};
  }
  if (wrote) {
    if (auto stamped = store_.stamp_out(); !stamped) return Error{stamped.error()};
  }
  if (auto committed = store_.commit(); !committed) return Error{committed.error()};
  if (filling_) {
    fill_done_ += static_cast<std::int64_t>(done.size());
    const auto now = Clock::now();
    if (listener_.progress && now - fill_started_ >= std::chrono::seconds(1) &&
        now - fill_reported_ >= database::kProgressInterval) {
      fill_reported_ = now;
      listener_.progress({"sync folder", "sqlite:app.db", "filling", 1, 1, std::min(fill_done_, fill_total_),
                          fill_total_, "notes"});
    }
  }
  (void)refresh_status();
  return static_cast<std::int64_t>(entries->size()) == kNotesPerStep;
}

}  // namespace lumra::sync
