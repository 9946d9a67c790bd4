#include "database/connection.hpp"

#include <cctype>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

#include "core/log.hpp"
#include "core/private_files.hpp"
#include "database/errors.hpp"
#include "database/search_rank.hpp"
#include "database/statement_policy.hpp"

namespace lumra::database {
namespace {

using Clock = std::chrono::steady_clock;

// Texts larger than this are prepared each time rather than kept as keys.
constexpr std::size_t kLargestCachedText = 64 * 1024;
// SQLite calls the progress handler every this many virtual machine steps.
constexpr int kProgressSteps = 1000;

bool is_blank(std::string_view text) {
  for (const char c : text) {
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Opens `file` with extended result codes, the busy timeout and defensive
// mode, then runs `setup`; the handle, or the error with the handle closed.
Result<sqlite3*> open_handle(const std::filesystem::path& file, int flags, const char* setup) {
  sqlite3* db = nullptr;
  const int opened = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
  if (opened == SQLITE_OK) {
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // Defensive mode stops ordinary SQL from corrupting the file
    // (writable_schema, journal_mode=OFF, writes to shadow tables).
    const bool configured = sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) == SQLITE_OK &&
                            sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr) == SQLITE_OK;
    if (configured && sqlite3_exec(db, setup, nullptr, nullptr, nullptr) == SQLITE_OK) return db;
  }
  std::string error = db != nullptr ? last_error(db) : database_error(opened, sqlite3_errstr(opened));
  sqlite3_close_v2(db);
  return Error{std::move(error)};
}

std::optional<std::string_view> argument(const char* text) {
  return text != nullptr ? std::optional<std::string_view>(text) : std::nullopt;
}

}  // namespace

struct Connection::Checks {
  std::chrono::milliseconds statement_time;
  StatementPhase phase = StatementPhase::Running;
  int host_depth = 0;  // HostStatements alive
  Clock::time_point deadline = Clock::time_point::max();
  std::string stop_reason;  // why the checks or the budget stopped the statement
  std::function<bool()> tick;  // a ProgressWatch's

  static int authorize(void* data, int action, const char* first, const char* second, const char* database,
                       const char* /*trigger*/) noexcept {
    auto& checks = *static_cast<Checks*>(data);
    if (checks.host_depth > 0) return SQLITE_OK;
    try {
      auto allowed = check_action(action, argument(first), argument(second), argument(database), checks.phase);
      if (allowed) return SQLITE_OK;
      checks.stop_reason = std::move(allowed.error());
    } catch (...) {
      checks.stop_reason = "statement refused: out of memory while checking it";
    }
    return SQLITE_DENY;
  }

  static int progress(void* data) noexcept {
    auto& checks = *static_cast<Checks*>(data);
    if (checks.tick) {
      try {
        if (checks.tick()) {
          checks.stop_reason = "statement stopped by the host";
          return 1;
        }
      } catch (...) {
        // A report that failed stops nothing.
      }
    }
    if (checks.host_depth > 0 || Clock::now() < checks.deadline) return 0;
    try {
      checks.stop_reason = statement_timed_out(checks.statement_time);
    } catch (...) {
    }
    return 1;
  }
};

namespace {
std::mutex long_writes_mutex;
std::condition_variable long_writes_ended;
int long_writes = 0;
}  // namespace

LongWrite::LongWrite() {
  const std::lock_guard lock(long_writes_mutex);
  ++long_writes;
}

LongWrite::~LongWrite() {
  {
    const std::lock_guard lock(long_writes_mutex);
    --long_writes;
  }
  long_writes_ended.notify_all();
}

bool LongWrite::wait_for_end() {
  std::unique_lock lock(long_writes_mutex);
  if (long_writes == 0) return false;
  return long_writes_ended.wait_for(lock, std::chrono::milliseconds(kLongWriteWaitMs), [] { return long_writes == 0; });
}

void Connection::watch(std::function<bool()> tick) { checks_->tick = std::move(tick); }

void Connection::not_counted(std::chrono::steady_clock::duration waited) {
  if (checks_->deadline != Clock::time_point::max()) checks_->deadline += waited;
}

std::string last_error(sqlite3* db) { return database_error(sqlite3_extended_errcode(db), sqlite3_errmsg(db)); }

Result<void> create_database_file(const std::filesystem::path& file) {
  // Made 0600 before SQLite sees it (an empty file is a new database), so
  // the notes are never readable by others, whatever the umask. Another
  // process may create the same file at the same moment; the pragma then
  // simply finds WAL already set.
  if (auto made = make_private_file(file); !made) return Error{made.error()};
  // Incremental auto-vacuum lets the history's background work give pages
  // back to the file system a few at a time. It can only be chosen before
  // the first table: files made earlier keep their freed pages until a
  // VACUUM. (Asking for it on an open file takes the write lock, so it is
  // asked for here only.)
  auto db = open_handle(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        "PRAGMA auto_vacuum = INCREMENTAL; PRAGMA journal_mode = WAL");
  if (!db) return Error{db.error()};
  sqlite3_close_v2(db.value());
  return {};
}

sqlite3_stmt* StatementCache::find(std::string_view sql) {
  const auto found = index_.find(sql);
  if (found == index_.end()) return nullptr;
  entries_.splice(entries_.begin(), entries_, found->second);
  return found->second->statement.get();
}

sqlite3_stmt* StatementCache::insert(std::string sql, Statement statement) {
  if (entries_.size() >= capacity_) {
    index_.erase(entries_.back().sql);
    entries_.pop_back();
  }
  entries_.push_front({std::move(sql), std::move(statement)});
  index_.emplace(entries_.front().sql, entries_.begin());
  return entries_.front().statement.get();
}

void StatementCache::clear() {
  index_.clear();
  entries_.clear();
}

Result<std::unique_ptr<Connection>> Connection::open(const std::filesystem::path& file,
                                                     std::chrono::milliseconds statement_time) {
  // Multi-thread mode: the pool guarantees one user at a time.
  auto db = open_handle(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, "PRAGMA foreign_keys = ON");
  if (!db) return Error{db.error()};
  // The search ranks with it; without it a search fails, nothing else does.
  if (auto ranked = register_frequency_rank(db.value()); !ranked) log::error("search ranking unavailable: " + ranked.error());
  return std::unique_ptr<Connection>(new Connection(db.value(), statement_time));
}

Connection::Connection(sqlite3* db, std::chrono::milliseconds statement_time)
    : db_(db), checks_(std::make_unique<Checks>()), cache_(kStatementCacheCapacity) {
  checks_->statement_time = statement_time;
  sqlite3_set_authorizer(db_, &Checks::authorize, checks_.get());
  sqlite3_progress_handler(db_, kProgressSteps, &Checks::progress, checks_.get());
}

Connection::~Connection() {
  // Statements are finalized before the handle closes.
  cache_.clear();
  sqlite3_close_v2(db_);
}

Result<void> Connection::exec(const char* sql) {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return Error{last_error(db_)};
  return {};
}

Result<StatementUse> Connection::prepare(std::string_view text, std::size_t& consumed) {
  checks_->stop_reason.clear();
  if (sqlite3_stmt* cached = cache_.find(text)) {
    consumed = text.size();
    return StatementUse::lent(cached);
  }
  checks_->phase = StatementPhase::Preparing;
  auto prepared = Statement::prepare(db_, text, consumed);
  checks_->phase = StatementPhase::Running;
  if (!prepared) return Error{explain(prepared.error())};
  if (prepared->get() == nullptr) return StatementUse();
  if (is_blank(text.substr(consumed)) && text.size() <= kLargestCachedText) {
    consumed = text.size();
    return StatementUse::lent(cache_.insert(std::string(text), std::move(prepared.value())));
  }
  return StatementUse::owned(std::move(prepared.value()));
}

std::string Connection::explain(std::string error) const {
  return checks_->stop_reason.empty() ? std::move(error) : checks_->stop_reason;
}

bool Connection::alive() { return sqlite3_exec(db_, "SELECT 1", nullptr, nullptr, nullptr) == SQLITE_OK; }

void Connection::end_open_transaction() {
  if (sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

StatementBudget::StatementBudget(Connection& connection) : connection_(connection) {
  Connection::Checks& checks = *connection_.checks_;
  checks.stop_reason.clear();
  checks.deadline = Clock::now() + checks.statement_time;
}

StatementBudget::~StatementBudget() { connection_.checks_->deadline = Clock::time_point::max(); }

HostStatements::HostStatements(Connection& connection) : connection_(connection) { ++connection_.checks_->host_depth; }

HostStatements::~HostStatements() { --connection_.checks_->host_depth; }

}  // namespace lumra::database
