/*
 * Sets up, for each test, a migrated app.db in a temporary folder with two handles on it:
 * connection, which a HistoryStore is given, and page, a raw handle through which rows are written
 * as the page would write them. SetUp must run before any helper, since it opens both handles and
 * inserts the folder that add_note's folder_id 1 points at. Every SQL helper goes through run_on,
 * which binds values in order and returns the first column of the rows. read_all and
 * pack_everything drive a store the test passes in, so a map of every version's text can be taken
 * before and compared after.
 */
#pragma once
// app.db as the program migrates it, in a temporary folder, with notes whose
// saves leave versions, and a way to read every version back.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "app/app_migrations.hpp"
#include "database/connection.hpp"
#include "database/fixtures.hpp"
#include "database/migrations.hpp"
#include "history/history_store.hpp"

namespace lumra::history::testing {

using Value = std::variant<std::int64_t, std::string>;

// Runs one statement on a plain handle (the page's side); the first column
// of the rows as integers.
inline std::vector<std::int64_t> run_on(sqlite3* db, const std::string& sql, const std::vector<Value>& values = {}) {
  // Waits up to five seconds on a locked file instead of failing at once, since connection and
  // page are both open on the same database.
  sqlite3_busy_timeout(db, 5000);
  sqlite3_stmt* statement = nullptr;
  // EXPECT rather than ASSERT, because a gtest ASSERT cannot be used in a function that returns a
  // value.
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  for (std::size_t i = 0; i < values.size(); ++i) {
    // SQLite parameters count from 1, so values[0] binds ?1; add_note's {title, content} fills ?1
    // and ?2.
    const int index = static_cast<int>(i + 1);
    if (const auto* number = std::get_if<std::int64_t>(&values[i])) {
      sqlite3_bind_int64(statement, index, *number);
    } else {
      const auto& text = std::get<std::string>(values[i]);
      // SQLITE_TRANSIENT makes SQLite copy the bytes at bind time; the explicit length keeps any
      // embedded NUL.
      sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
  }
  std::vector<std::int64_t> column;
  int stepped = 0;
  while ((stepped = sqlite3_step(statement)) == SQLITE_ROW) column.push_back(sqlite3_column_int64(statement, 0));
  // Any end other than SQLITE_DONE, such as a busy or constraint error, is reported together with
  // the statement text.
  EXPECT_EQ(stepped, SQLITE_DONE) << sql << ": " << sqlite3_errmsg(db);
  sqlite3_finalize(statement);
  return column;
}

// A text of about `size` bytes of lines, and a one-line edit of it.
inline std::string note_text(std::size_t size, std::mt19937& random) {
  // Starts with a heading, then appends numbered lines until the text reaches size, so it can
  // overshoot by up to one line; the same seeded generator gives the same text.
  std::string text = "# A note\n";
  while (text.size() < size) text += "line " + std::to_string(random()) + " of the note, with some code: f(x);\n";
  return text;
}
inline std::string edit_one_line(const std::string& text, std::mt19937& random) {
  // Picks a random offset and finds the next newline, then inserts a new line right after it, so
  // each call makes the text one line longer. With no newline past the offset, a line is appended
  // instead.
  const std::size_t at = text.find('\n', random() % text.size());
  if (at == std::string::npos) return text + "appended line\n";
  return text.substr(0, at + 1) + "edited line " + std::to_string(random()) + "\n" + text.substr(at + 1);
}

class HistoryFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    connection = database::testing::fresh_connection(file);
    ASSERT_TRUE(connection) << "app.db could not be made";
    auto migrations = app::app_migrations();
    ASSERT_TRUE(database::apply_migrations(*connection, migrations));
    // A second handle on the same file; run uses it, so test rows go in outside the Connection the
    // store works through.
    page = std::make_unique<database::testing::RawDatabase>(file);
    // add_note files every note under folder_id 1, so this folder has to exist before the first
    // note.
    run("INSERT INTO folders (name, date_created) VALUES ('notes', datetime('now'))");
  }

  std::vector<std::int64_t> run(const std::string& sql, const std::vector<Value>& values = {}) {
    return run_on(page->get(), sql, values);
  }
  std::int64_t add_note(const std::string& content, const std::string& title = "A note") {
    run("INSERT INTO note (title, content, date_created, folder_id) VALUES (?1, ?2, datetime('now'), 1)",
        {title, content});
    // Takes the largest id as the new note's, which holds only while nothing else inserts notes in
    // between.
    return run("SELECT max(id) FROM note")[0];
  }
  void save(std::int64_t note, const std::string& content) {
    // ?1 is the note and ?2 its text, in the order the values are passed; change_reason is cleared
    // on every save.
    run("UPDATE note SET content = ?2, change_reason = NULL WHERE id = ?1", {note, content});
  }
  std::vector<std::int64_t> version_ids() { return run("SELECT id FROM note_version ORDER BY id"); }
  // Reads the first row's first column only; at() throws if the query returns no rows.
  std::int64_t count(const std::string& sql) { return run(sql).at(0); }

  // Every version's title and text, by id, read through the store.
  std::map<std::int64_t, std::string> read_all(HistoryStore& store) {
    std::map<std::int64_t, std::string> texts;
    for (const std::int64_t id : version_ids()) {
      auto version = store.version(id);
      EXPECT_TRUE(version) << "version " << id << ": " << version.error();
      // Title and content are joined with a separator line, so one comparison of maps checks both.
      if (version) texts[id] = version->title + "\n--\n" + version->content;
    }
    return texts;
  }
  // Packs every version that can be, a few per transaction.
  std::int64_t pack_everything(HistoryStore& store) {
    // plain_versions(0) lists candidates from the very start; the return value sums the counts
    // that each pack call reports.
    auto candidates = store.plain_versions(0);
    EXPECT_TRUE(candidates) << candidates.error();
    std::int64_t packed = 0;
    const std::vector<std::int64_t>& ids = candidates->ids;
    // Batches of four: ten ids go as spans of 4, 4 and 2.
    for (std::size_t at = 0; at < ids.size(); at += 4) {
      auto step = store.pack(std::span(ids).subspan(at, std::min<std::size_t>(4, ids.size() - at)));
      EXPECT_TRUE(step) << step.error();
      packed += step ? step.value() : 0;
    }
    return packed;
  }

  database::testing::TempFolder folder;
  // Declared after folder, so folder is already built when its path is read here.
  std::filesystem::path file = folder.path() / "app.db";
  std::unique_ptr<database::Connection> connection;
  std::unique_ptr<database::testing::RawDatabase> page;
};

}  // namespace lumra::history::testing
