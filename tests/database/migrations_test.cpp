/*
 * Tests that applying the app's migration list builds the expected schema and records each version
 * with its checksum. It also tests that recorded state not matching the list is refused, that only
 * a failing migration is rolled back, and that the full-text search index stays in step with the
 * notes. `run` executes SQL on the raw handle with bound values and returns rows as '|'-joined
 * text. `found` asks the search index alone, and `search_index_exact` has FTS5 check the index
 * against the note table. `before_search` stops at version 3 so tests can fill a database of that
 * shape before applying the rest. RandomEdits makes seeded SQL changes and mirrors them in maps,
 * so the index can be checked against a model after each step.
 */
#include "database/migrations.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/app_migrations.hpp"
#include "database/connection.hpp"
#include "database/errors.hpp"
#include "fixtures.hpp"

namespace lumra::database {
namespace {

using app::app_migrations;

// Two lowercase digits per byte, high half first: byte 0x3c gives b >> 4 = 3 and b & 15 = 12, so
// "3c".
std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

using Rows = std::vector<std::string>;
using Value = std::variant<std::monostate, std::int64_t, std::string>;  // monostate binds NULL

// Runs one statement on `db` with `values` bound to ?1, ?2, ...; each row's
// columns as text joined by '|'. A failure of SQLite fails the test.
Rows run(sqlite3* db, const std::string& sql, const std::vector<Value>& values = {}) {
  Rows rows;
  sqlite3_stmt* statement = nullptr;
  int code = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
  // Binding stops at the first failing call; the remaining code then skips stepping and the
  // failure is reported below.
  for (int i = 0; code == SQLITE_OK && i < static_cast<int>(values.size()); ++i) {
    if (const auto* number = std::get_if<std::int64_t>(&values[i])) {
      code = sqlite3_bind_int64(statement, i + 1, *number);
    } else if (const auto* text = std::get_if<std::string>(&values[i])) {
      // SQLITE_STATIC is enough here because `values` outlives the statement, which is finalized
      // before return.
      code = sqlite3_bind_text(statement, i + 1, text->data(), static_cast<int>(text->size()), SQLITE_STATIC);
    } else {
      code = sqlite3_bind_null(statement, i + 1);
    }
  }
  // Steps until anything but a row. If prepare or a bind failed, `code` is already an error and no
  // step runs.
  while (code == SQLITE_OK || code == SQLITE_ROW) {
    if ((code = sqlite3_step(statement)) != SQLITE_ROW) break;
    std::string row;
    for (int column = 0; column < sqlite3_column_count(statement); ++column) {
      if (column > 0) row += '|';
      // A NULL column yields a null pointer and adds nothing, so NULL and empty text both show as
      // an empty field.
      if (const auto* text = sqlite3_column_text(statement, column)) {
        // Appends by byte count, so the text is taken at its full length rather than cut at a NUL.
        row.append(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
      }
    }
    rows.push_back(std::move(row));
  }
  // Only SQLITE_DONE counts as success. A failed prepare leaves `statement` null, and finalizing
  // null does nothing.
  if (code != SQLITE_DONE) ADD_FAILURE() << last_error(db) << "\n  from: " << sql;
  sqlite3_finalize(statement);
  return rows;
}

// Marks note `id`'s content so that exactly that note holds the text.
std::string marker(int id) { return "[n" + std::to_string(id) + "]"; }

class MigrationsTest : public testing::ConnectionFixture {
 protected:
  // Every apply goes through the fixture's connection. Tests that switch files reassign
  // `connection` first.
  Result<void> apply(const std::vector<Migration>& migrations) { return apply_migrations(*connection, migrations); }
  sqlite3* db() const { return connection->handle(); }

  // What databases had before the folder index and search.
  static std::vector<Migration> before_search() {
    auto migrations = app_migrations();
    // Keeps versions 1 to 3, the list as it was before the folder index and search.
    migrations.resize(3);
    return migrations;
  }

  // `count` notes with ids 1.., over five folders (one inside another); each
  // holds its marker after one of the kinds of text notes hold.
  void add_notes(int count) {
    // Index 0 to 5 chosen by id % 6. Id 5 gets "Untitled Note" with an empty body, so its content
    // is only its marker.
    static const std::vector<std::pair<std::string, std::string>> kTexts = {
        {"Groceries", "# Groceries\n\n- milk\n- *bread*\n- [ ] eggs\n"},
        {"C++ snippets", "```cpp\n#include <vector>\nstd::vector<int> squares(int n);\n```\n"},
        {"Deploy", "git push --force origin main\n\n1. tag\n2. `make release`\n"},
        {"Grüße", "Grüße aus Köln, naïve café, 日本語のメモ 🙂\n"},
        {"Quotes", "> O'Brien said \"100% _done_\"\r\n"},
        {"Untitled Note", ""},
    };
    // All folder and note inserts commit together in one transaction.
    ASSERT_TRUE(connection->exec("BEGIN"));
    for (int folder_id = 1; folder_id <= 5; ++folder_id) {
      run(db(), "INSERT INTO folders (id, name, date_created, parent_id) VALUES (?1, ?2, '2024-05-01 09:00:00', ?3)",
          {folder_id, "Folder " + std::to_string(folder_id), folder_id == 5 ? Value{2} : Value{}});
    }
    for (int id = 1; id <= count; ++id) {
      const auto& [title, body] = kTexts[static_cast<std::size_t>(id) % kTexts.size()];
      run(db(), "INSERT INTO note (id, title, content, date_created, folder_id) VALUES (?1, ?2, ?3, ?4, ?5)",
          {id, title, body + marker(id), 1714554000 + id * 60, id % 5 + 1});
    }
    ASSERT_TRUE(connection->exec("COMMIT"));
  }

  // Every stored column of every note, in id order, to compare before and after a migration.
  Rows notes() const { return run(db(), "SELECT id, folder_id, date_created, title, content FROM note ORDER BY id"); }

  // Ids of the notes whose title or content holds `literal`, by the search
  // index alone.
  Rows found(const std::string& literal) const {
    std::string phrase = "\"";
    // An FTS5 string in double quotes is matched literally, with inner quotes doubled: say "hi"
    // becomes "say ""hi""". Then punctuation and operators in the needle are not taken as query
    // syntax.
    for (const char c : literal) phrase += c == '"' ? std::string("\"\"") : std::string(1, c);
    // MATCH against the table's own name searches all of its columns, here title and content.
    return run(db(), "SELECT rowid FROM note_search WHERE note_search MATCH ?1 ORDER BY rowid", {phrase + '"'});
  }

  // SQLite's own comparison of the search index with the note table.
  ::testing::AssertionResult search_index_exact() {
    // FTS5's 'integrity-check' command fails the statement when the index disagrees. Rank 1 also
    // compares the index against the table it indexes.
    const auto checked = connection->exec("INSERT INTO note_search (note_search, rank) VALUES ('integrity-check', 1)");
    if (checked) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << checked.error();
  }
};

// Digests of the shipped texts. Databases record them, so a stray change of
// whitespace in the source would lock users out of their notes; it shows here.
TEST_F(MigrationsTest, AppMigrationTextsHaveTheirKnownDigests) {
  // Raw digest bytes of each migration's text in version order, shown as lowercase hex.
  const std::vector<std::string> expected = {
      "5d3e0ded8a1b8ec9e3afac44261d403cb8fb3dc47d992487d64c2ea5e626dd3b7f64a19da8bb4ea44fb12bb0dce763c9",
      "2f13df90d7d5e17d5776dd93bdd7dd61a95fcfbda920b637175b7669d06bace8b9cbdd37b1faeee5f4a289122c8be0ec",
      "a029fd3cdfa6e778f6b5079e94db2c053f92d74f2b290a543fed4944085ca37fa92800bc668b05a36aadeffad7269ce8",
      "6ee166b7f6333dfe1b3cf63d1c05ceb58a37236e7280be17e47e34625b5f12dfcb4a68839f32f0ffa6485a2cfd11ee67",
      "2d3ea92a98e421015e894207581495fdc6f35f44fc645c7893922512771445283470630d86febd3ba9606a1f83a5079b",
      "bebf37fac888ac4610cc3dfc1775ac756f2603669341d92c38f361bcf89f3c3f4dbefed763c7698cb2810cdffb36ce05",
      "9a7cbfafa4c3cdbf6866119fee6870d1a6859a4e851fdb5b5d9cc312b0075ef2e6280271f1e806baf2d77a071bad2dcb",
      "b2bb3f338dc6717d3768d38aefc3327fe1cbce45398ccfd0addeaf496b60c9e6561e6a723cd1a4d7010fc0921ac8ad72",
      "776fdc81e6cd52b388dc5d0cb245dc3c1287542227a3b39a9a2f0a899817ce474f8c067f6a2a9b8462f56498ef578513",
      "e9f3d9b3d2a1a76ddea78d2e82e7885280bc6b04835233b20d0030cd89262ad65c0fc416ada01853e8c87a24a9b5df46",
      "c1649a26a1ca7c53d6c74c598da8f2a860879ba02b2fe711d96ee00ee82609649588f1740384d4844759b39f9dcc5766",
      "12356dae17198ca09023f83cd12384b3fa8e3b3a2762986439fe1db9fb12d5a11e2aa07a36726198fef532c25be5b5a0",
  };
  const auto migrations = app_migrations();
  ASSERT_EQ(migrations.size(), expected.size());
  for (std::size_t i = 0; i < migrations.size(); ++i) {
    SCOPED_TRACE(migrations[i].description);
    // Versions must be 1, 2, 3, ... matching the list positions.
    EXPECT_EQ(migrations[i].version, static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(hex(migration_checksum(migrations[i].sql)), expected[i]);
  }
}

TEST_F(MigrationsTest, FreshDatabaseGetsSchemaAndBookkeeping) {
  ASSERT_TRUE(apply(app_migrations()));
  // Columns in table order. Those after folder_id were added by later migrations.
  EXPECT_EQ(text("SELECT group_concat(name, ',') FROM pragma_table_info('note')"),
            "id,content,date_created,folder_id,title,file_extension,change_reason,change_count");
  EXPECT_EQ(text("SELECT group_concat(name, ',') FROM pragma_table_info('_lumra_migrations')"),
            "version,description,installed_on,success,checksum,execution_time");
  // Each migration must be recorded as successful, with a 48-byte checksum, a non-negative run
  // time and an install time.
  EXPECT_EQ(text("SELECT group_concat(version || ':' || description || ':' || success || ':' || length(checksum) "
                 "|| ':' || (execution_time >= 0) || ':' || (installed_on IS NOT NULL), ' ') FROM _lumra_migrations"),
            "1:create_folders_table:1:48:1:1 2:create_note_table:1:48:1:1 3:add_title_to_note_table:1:48:1:1 "
            "4:index_note_by_folder:1:48:1:1 5:create_note_search_index:1:48:1:1 6:create_note_draft_table:1:48:1:1 "
            "7:create_note_import_view:1:48:1:1 8:nest_folders_and_keep_file_extensions:1:48:1:1 "
            "9:defer_search_indexing_of_imports:1:48:1:1 10:index_notes_with_file_extensions:1:48:1:1 "
            "11:keep_note_versions_and_trash:1:48:1:1 12:sync_folder_with_note_ids:1:48:1:1");
  // hex() gives upper case; this is the same digest as the third entry expected above.
  EXPECT_EQ(text("SELECT hex(checksum) FROM _lumra_migrations WHERE version = 3"),
            "A029FD3CDFA6E778F6B5079E94DB2C053F92D74F2B290A543FED4944085CA37FA92800BC668B05A36AADEFFAD7269CE8");
  // Applying again changes nothing.
  const std::string recorded = text("SELECT group_concat(execution_time) FROM _lumra_migrations");
  ASSERT_TRUE(apply(app_migrations()));
  // Unchanged run times show the second apply ran nothing and rewrote no record.
  EXPECT_EQ(text("SELECT group_concat(execution_time) FROM _lumra_migrations"), recorded);
}

TEST_F(MigrationsTest, LegacyNotesGetTitlesFromTheirFirstLine) {
  const auto app = app_migrations();
  // Versions 1 and 2 run directly, without bookkeeping, so their notes get no title yet.
  ASSERT_TRUE(connection->exec(app[0].sql.c_str()));
  ASSERT_TRUE(connection->exec(app[1].sql.c_str()));
  ASSERT_TRUE(connection->exec("INSERT INTO folders (name, date_created) VALUES ('f', 0)"));
  // With a leading '#', every '#' of the line goes, the one in "C#" included. Without it, '#'
  // stays. Spaces are trimmed but a tab and '\r' are kept, and a blank first line or text with no
  // line feed gets "Untitled Note".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"# Intro\nmore\nlines", "Intro"},
      {"## C# tips\nbody", "C tips"},
      {"no line feed at all", "Untitled Note"},
      {"   \nbody", "Untitled Note"},
      {"  Spaced  \nbody", "Spaced"},
      {"\tTabbed\r\nbody", "\tTabbed\r"},
      {"Not # a heading\nbody", "Not # a heading"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Inserted through a separate plain handle, so these notes exist before any bookkeeping row.
    testing::RawDatabase raw(file);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(raw.get(), "INSERT INTO note (id, content, date_created, folder_id) VALUES (?, ?, 0, 1)", -1,
                       &insert, nullptr);
    sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(i + 1));
    sqlite3_bind_text(insert, 2, cases[i].first.c_str(), -1, SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
    sqlite3_finalize(insert);
  }
  // Applying the full list here also runs versions 1 and 2 again over the existing tables, then
  // migration 3 fills in the titles.
  ASSERT_TRUE(apply(app));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].first);
    EXPECT_EQ(text("SELECT title FROM note WHERE id = " + std::to_string(i + 1)), cases[i].second);
  }
}

TEST_F(MigrationsTest, RecordedStateThatDoesNotMatchIsRefused) {
  struct Case {
    const char* name;
    const char* tamper;  // run on the bookkeeping table after a clean apply
    std::string expected;
  };
  // Partial reports the lowest unsuccessful version (2). A recorded version absent from the list
  // is "missing". A changed checksum is "modified".
  const std::vector<Case> cases = {
      {"partly applied", "UPDATE _lumra_migrations SET success = false WHERE version >= 2", migration_partial(2)},
      {"unknown version", "INSERT INTO _lumra_migrations (version, description, success, checksum, execution_time) "
                          "VALUES (99, 'later', true, x'00', 1)",
       migration_missing(99)},
      {"changed text", "UPDATE _lumra_migrations SET checksum = x'00' WHERE version = 1", migration_modified(1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops everything the migrations create, trigger first, so each case starts from a clean
    // apply.
    ASSERT_TRUE(connection->exec("DROP TRIGGER IF EXISTS folder_notes_to_trash; DROP TABLE IF EXISTS note_version; "
                                 "DROP TABLE IF EXISTS note_trash; DROP TABLE IF EXISTS history_setting; DROP TABLE IF EXISTS _lumra_migrations; DROP TABLE IF EXISTS note_search; "
                                 "DROP VIEW IF EXISTS note_import; DROP TABLE IF EXISTS note_draft; DROP TABLE IF EXISTS note; "
                                 "DROP TABLE IF EXISTS note_search_deferred; DROP TABLE IF EXISTS folders; "
                                 "DROP TABLE IF EXISTS note_uid; DROP TABLE IF EXISTS sync_setting; "
                                 "DROP TABLE IF EXISTS sync_outbox; DROP TABLE IF EXISTS sync_file; "
                                 "DROP TABLE IF EXISTS sync_conflict"));
    ASSERT_TRUE(apply(app_migrations()));
    ASSERT_TRUE(connection->exec(c.tamper));
    const auto refused = apply(app_migrations());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), c.expected);
  }
  EXPECT_EQ(migration_partial(2), "migration 2 is partially applied; fix and remove row from `_lumra_migrations` table");
}

TEST_F(MigrationsTest, ASingleChangedSpaceIsAModifiedMigration) {
  ASSERT_TRUE(apply(app_migrations()));
  auto changed = app_migrations();
  // Turns the first "  CREATE" into " CREATE" in migration 2: one space less changes its digest.
  changed[1].sql.replace(changed[1].sql.find("  CREATE"), 2, " ");
  const auto refused = apply(changed);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "migration 2 was previously applied but has been modified");
}

TEST_F(MigrationsTest, AFailingMigrationRollsBackOnlyItself) {
  const std::vector<Migration> migrations = {
      {1, "first", "CREATE TABLE first (x);"},
      {2, "second", "CREATE TABLE second (x); INSERT INTO first VALUES (1); INSERT INTO nowhere VALUES (1);"},
      {3, "third", "CREATE TABLE third (x);"},
  };
  const auto failed = apply(migrations);
  ASSERT_FALSE(failed);
  // The error names the migration and carries the database's own message.
  EXPECT_EQ(failed.error(), "while executing migration 2: error returned from database: (code: 1) no such table: nowhere");
  // Migration 2's "second" table is gone and migration 3 never ran.
  EXPECT_EQ(text("SELECT group_concat(name) FROM sqlite_schema WHERE name IN ('first', 'second', 'third')"), "first");
  // Migration 2's insert into "first" was also undone, though "first" belongs to migration 1.
  EXPECT_EQ(text("SELECT count(*) FROM first"), "0");
  EXPECT_EQ(text("SELECT group_concat(version) FROM _lumra_migrations"), "1");
}

TEST_F(MigrationsTest, DownMigrationsAreNotRun) {
  // A Down migration is skipped even though its version is lower than that of the Up one.
  ASSERT_TRUE(apply({{2, "up", "CREATE TABLE up (x);"}, {1, "down", "CREATE TABLE down (x);", MigrationKind::Down}}));
  EXPECT_EQ(text("SELECT group_concat(name) FROM sqlite_schema WHERE name IN ('up', 'down')"), "up");
}

TEST_F(MigrationsTest, ADatabaseMigratedUnderAnotherBookkeepingNameIsNotOpened) {
  // All migrations run directly, so the schema is complete but no bookkeeping table records it.
  for (const auto& migration : app_migrations()) ASSERT_TRUE(connection->exec(migration.sql.c_str()));
  const auto refused = apply(app_migrations());
  ASSERT_FALSE(refused);
  // Versions 1 and 2 run again without error; 3 cannot add its column a second time.
  EXPECT_EQ(refused.error(),
            "while executing migration 3: error returned from database: (code: 1) duplicate column name: title");
}

// A draft lives until its note's content is saved or the note is deleted,
// alone or with its folder.
TEST_F(MigrationsTest, DraftsGoWithTheirNotes) {
  ASSERT_TRUE(apply(app_migrations()));
  run(db(), "INSERT INTO folders (name, date_created) VALUES ('a', datetime('now')), ('b', datetime('now'))");
  run(db(), "INSERT INTO note (title, content, date_created, folder_id) VALUES "
            "('one', '', datetime('now'), 1), ('two', '', datetime('now'), 1), ('three', '', datetime('now'), 2)");
  run(db(), "INSERT INTO note_draft (note_id, content, date_modified) "
            "SELECT id, 'typed', datetime('now') FROM note");
  // No draft without a note.
  EXPECT_EQ(sqlite3_exec(db(), "INSERT INTO note_draft (note_id, content, date_modified) VALUES (99, '', datetime('now'))",
                         nullptr, nullptr, nullptr),
            SQLITE_CONSTRAINT_FOREIGNKEY);

  run(db(), "UPDATE note SET title = 'renamed' WHERE id = 2");
  // A title change keeps the draft.
  EXPECT_EQ(text("SELECT group_concat(note_id) FROM note_draft"), "1,2,3");
  run(db(), "UPDATE note SET content = 'saved' WHERE id = 2");
  // Saving content removes that note's draft.
  EXPECT_EQ(text("SELECT group_concat(note_id) FROM note_draft"), "1,3");
  run(db(), "DELETE FROM note WHERE id = 1");
  EXPECT_EQ(text("SELECT group_concat(note_id) FROM note_draft"), "3");
  run(db(), "DELETE FROM folders WHERE id = 2");
  // Deleting folder 2 takes note three and, with it, the last draft.
  EXPECT_EQ(text("SELECT count(*) FROM note_draft"), "0");
}

// A database from before search gets the folder index and search on top of
// its notes.
// An import is one INSERT of JSON rows into the view: notes go into folders
// by name, made when missing, once; a bad row takes the whole import back.
TEST_F(MigrationsTest, ImportFilesNotesByFolderNameOnceAndAllOrNothing) {
  ASSERT_TRUE(apply(app_migrations()));
  ASSERT_TRUE(connection->exec("INSERT INTO folders (name, date_created) VALUES ('Work', '2024-01-01 00:00:00');"
                               "INSERT INTO note (title, content, date_created, folder_id) VALUES ('Plan', 'x', '2024-01-01 00:00:00', 1)"));
  // One statement turns a JSON array into rows of the note_import view. Everything it does happens
  // inside that single statement.
  const std::string import_sql =
      "INSERT INTO note_import (folder, title, content, created) SELECT json_extract(value, '$.folder'), "
      "json_extract(value, '$.title'), json_extract(value, '$.content'), json_extract(value, '$.created') "
      "FROM json_each(?1)";
  run(db(), import_sql,
      {R"([{"folder":"Work","title":"Plan","content":"x","created":0},
           {"folder":"Work","title":"Plan","content":"y\r\n","created":1700000000},
           {"folder":"a / b","title":"Grüße","content":"日本語","created":null}])"});
  // The last column is 1 only where the stored creation time equals that datetime text.
  const Rows imported = run(db(), "SELECT f.name, n.title, n.content, n.date_created = '2023-11-14 22:13:20' "
                                  "FROM note AS n JOIN folders AS f ON f.id = n.folder_id ORDER BY n.id");
  // Three notes from one existing note and three imported rows: the row repeating the existing
  // note adds nothing. The '\r\n' and non-ASCII text are stored as given, and "a / b" is taken as
  // a plain folder name.
  EXPECT_EQ(imported, (Rows{"Work|Plan|x|0", "Work|Plan|y\r\n|1", "a / b|Grüße|日本語|0"}));
  // Imported notes are in the search index at once.
  EXPECT_EQ(found("日本語"), (Rows{"3"}));
  EXPECT_TRUE(search_index_exact());

  // A note without content cannot be stored: nothing of this import stays.
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db(), import_sql.c_str(), -1, &statement, nullptr), SQLITE_OK);
  const std::string rows = R"([{"folder":"New","title":"ok","content":"fine"},{"folder":"New","title":"bad","content":null}])";
  sqlite3_bind_text(statement, 1, rows.c_str(), static_cast<int>(rows.size()), SQLITE_TRANSIENT);
  // `& 0xff` keeps the primary code of an extended result code, so any kind of constraint failure
  // matches.
  EXPECT_EQ(sqlite3_step(statement) & 0xff, SQLITE_CONSTRAINT);
  sqlite3_finalize(statement);
  EXPECT_EQ(text("SELECT count(*) FROM note"), "3");
  // The failed statement also took back the folder made for its first row.
  EXPECT_EQ(text("SELECT count(*) FROM folders WHERE name = 'New'"), "0");
}

TEST_F(MigrationsTest, ExistingNotesKeepTheirTextAndAreAllFound) {
  ASSERT_TRUE(apply(before_search()));
  add_notes(300);
  const Rows before = notes();
  // Versions 4 onward now run over 300 existing notes.
  ASSERT_TRUE(apply(app_migrations()));

  // The migrations leave every note's stored columns exactly as they were.
  EXPECT_EQ(notes(), before);
  EXPECT_EQ(text("PRAGMA integrity_check"), "ok");
  EXPECT_TRUE(search_index_exact());
  EXPECT_EQ(text("SELECT group_concat(version || ':' || success, ' ') FROM _lumra_migrations"), "1:1 2:1 3:1 4:1 5:1 6:1 7:1 8:1 9:1 10:1 11:1 12:1");
  for (int id = 1; id <= 300; ++id) {
    SCOPED_TRACE(marker(id));
    // Brackets end each marker, so "[n1]" is not found inside "[n10]" and each marker matches
    // exactly one note.
    EXPECT_EQ(found(marker(id)), Rows{std::to_string(id)});
  }
  // Runs of punctuation and other scripts are found literally, in titles too.
  for (const std::string needle : {"std::vector", "--force", "#include", "O'Brien", "Grüße", "日本語"}) {
    SCOPED_TRACE(needle);
    // instr gives the literal truth to compare the index with.
    const Rows holding = run(db(), "SELECT id FROM note WHERE instr(title, ?1) OR instr(content, ?1) ORDER BY id", {needle});
    // The needle must occur somewhere, or an empty search result would pass without showing
    // anything.
    ASSERT_FALSE(holding.empty());
    EXPECT_EQ(found(needle), holding);
  }
  // The folder panel's read comes from the index alone, already in order.
  const Rows plan =
      run(db(), "EXPLAIN QUERY PLAN SELECT id, title, folder_id FROM note WHERE folder_id = ? ORDER BY date_created");
  EXPECT_THAT(plan, ::testing::Contains(::testing::HasSubstr("COVERING INDEX note_by_folder (folder_id=?)")));
  // No temporary B-tree means rows come in index order with no separate sort.
  EXPECT_THAT(plan, ::testing::Not(::testing::Contains(::testing::HasSubstr("TEMP B-TREE"))));
  // So does its list of every note at start, and the extensions beside it:
  // neither visits the note rows.
  for (const char* read : {"SELECT id, title, folder_id FROM note ORDER BY folder_id, date_created",
                           "SELECT id, file_extension FROM note WHERE file_extension IS NOT NULL"}) {
    SCOPED_TRACE(read);
    const Rows list_plan = run(db(), std::string("EXPLAIN QUERY PLAN ") + read);
    // A single plan row that scans a covering index.
    ASSERT_EQ(list_plan.size(), 1u);
    EXPECT_THAT(list_plan[0], ::testing::HasSubstr("COVERING INDEX"));
  }
}

// Something already holds one of the search index's names: its migration
// fails as a whole, and the one before it stays.
TEST_F(MigrationsTest, AFailedSearchMigrationLeavesTheDatabaseAsItWas) {
  struct Case {
    const char* obstacle;
    // The obstacle's schema entry, which the test drops once the failed migration has been
    // checked.
    const char* object;  // "type name", as sqlite_schema has it and DROP takes it
    const char* error;
  };
  const std::vector<Case> cases = {
      {"CREATE TABLE note_search (words TEXT)", "table note_search", "table note_search already exists"},
      {"CREATE VIEW note_search AS SELECT title FROM note", "view note_search", "view note_search already exists"},
      {"CREATE INDEX note_search ON folders (name)", "index note_search", "there is already an index named note_search"},
      // Fails only after the search table and two triggers were made.
      {"CREATE TRIGGER note_search_after_update AFTER UPDATE ON folders BEGIN SELECT 1; END",
       "trigger note_search_after_update", "trigger note_search_after_update already exists"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.obstacle);
    // `text` reads `file`, so changing it keeps outside reads on this case's database.
    file = folder.path() / ("obstacle-" + std::to_string(i) + ".db");
    ASSERT_TRUE(connection = testing::fresh_connection(file));
    ASSERT_TRUE(apply(before_search()));
    add_notes(60);
    run(db(), c.obstacle);
    const Rows before = notes();

    const auto failed = apply(app_migrations());
    ASSERT_FALSE(failed);
    // Each obstacle makes migration 5 fail with SQLite's own message for that name clash.
    EXPECT_EQ(failed.error(), migration_failed(5, database_error(SQLITE_ERROR, c.error)));
    // Migration 4 stays recorded; migration 5 left no row at all.
    EXPECT_EQ(text("SELECT group_concat(version || ':' || success, ' ') FROM _lumra_migrations"), "1:1 2:1 3:1 4:1");
    EXPECT_EQ(run(db(), "SELECT type || ' ' || name FROM sqlite_schema "
                        "WHERE name = 'note_by_folder' OR name GLOB 'note_search*' ORDER BY name"),
              (Rows{"index note_by_folder", c.object}));
    EXPECT_EQ(notes(), before);
    EXPECT_EQ(text("PRAGMA integrity_check"), "ok");

    // Nothing half-recorded stands in the way once the obstacle is gone.
    run(db(), std::string("DROP ") + c.object);
    // With the obstacle dropped, migration 5 and later versions apply and the index matches the
    // notes.
    ASSERT_TRUE(apply(app_migrations()));
    EXPECT_TRUE(search_index_exact());
  }
}

// Seeded random changes of notes and folders as the app makes them, mirrored
// in a model. Every title and content written carries a stamp of its own
// ("~17~"), so the search index can be asked about exactly one text.
class RandomEdits {
 public:
  // The model of one note: its folder and the stamps its current title and content carry.
  struct Note {
    std::int64_t folder;
    std::string title_stamp;
    std::string content_stamp;
  };

  // The same seed gives the same sequence of changes, so a failing step can be replayed.
  RandomEdits(sqlite3* db, unsigned seed) : db_(db), random_(seed) {}

  // Makes one change; what it was.
  std::string step() {
    ++steps_;
    // With no folder or note yet, the only possible change is to create one.
    if (folders_.empty()) return create_folder();
    if (notes_.empty()) return insert_note();
    // Mostly inserts, so that a folder's deletion usually takes notes along
    // and yet many notes are there to be found.
    switch (pick(20)) {
      case 0:
      case 1: return create_folder();
      case 2: return delete_folder();
      case 3: return delete_note();
      case 4: return rewrite(true, false);
      case 5: return rewrite(false, true);
      case 6: return rewrite(true, true);
      case 7: return renumber();
      case 8: return move();
      default: return insert_note();
    }
  }

  const std::map<std::int64_t, Note>& notes() const { return notes_; }
  // The stamps of texts overwritten or deleted since.
  const std::vector<std::string>& gone() const { return gone_; }

 private:
  std::size_t pick(std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_); }
  template <class Map>
  auto any(Map& map) {
    // Picks an entry uniformly by advancing `pick(size)` steps from the start, which needs a
    // non-empty map.
    return std::next(map.begin(), static_cast<std::ptrdiff_t>(pick(map.size())));
  }

  // Up to `most_words` words around a new stamp, which goes to `stamp`.
  std::string text(std::size_t most_words, std::string& stamp) {
    // The word list mixes markup, punctuation runs and several scripts so the tokenizer is
    // exercised.
    static const std::vector<std::string> kWords = {
        "note", "Note", "# Heading", "- [ ] task", "std::vector<int>", "--force", "#include <map>", "O'Brien",
        "\"quoted\"", "100%", "snake_case", "Grüße", "naïve", "日本語", "🙂", "tab\there"};
    static const std::vector<std::string> kSeparators = {" ", "\n", ", ", "\n\n- "};
    // Stamps come from a counter that only grows, and the tildes bound the number, so "~1~" is not
    // inside "~11~".
    stamp = "~" + std::to_string(++stamps_) + "~";
    const std::size_t words = pick(most_words + 1);
    // `words` fillers plus one stamp make words + 1 pieces. For example, words = 2 and at = 1
    // gives word, separator, stamp, separator, word.
    const std::size_t at = pick(words + 1);
    std::string out;
    for (std::size_t i = 0; i <= words; ++i) {
      if (i > 0) out += kSeparators[pick(kSeparators.size())];
      out += i == at ? stamp : kWords[pick(kWords.size())];
    }
    return out;
  }

  std::map<std::int64_t, Note>::iterator forget(std::map<std::int64_t, Note>::iterator note) {
    // Both old stamps must no longer be found once the note is gone.
    gone_.push_back(note->second.title_stamp);
    gone_.push_back(note->second.content_stamp);
    // Returns the next entry so `delete_folder` can erase while iterating.
    return notes_.erase(note);
  }

  std::string create_folder() {
    std::optional<std::int64_t> parent;
    // Half the time, when folders exist, the new folder goes under an existing one.
    if (!folders_.empty() && pick(2) == 0) parent = any(folders_)->first;
    run(db_, "INSERT INTO folders (name, date_created, parent_id) VALUES (?1, ?2, ?3)",
        {"Folder " + std::to_string(steps_), steps_, parent ? Value{*parent} : Value{}});
    // The new folder's id, as SQLite assigned it.
    const std::int64_t id = sqlite3_last_insert_rowid(db_);
    // A root folder maps to an empty optional.
    folders_[id] = parent;
    return "create folder " + std::to_string(id);
  }

  std::string delete_folder() {
    const std::int64_t id = any(folders_)->first;
    run(db_, "DELETE FROM folders WHERE id = ?1", {id});
    // The foreign keys take its subfolders and the notes of all of them. A
    // subfolder is younger than its parent, so one pass in id order finds all.
    std::set<std::int64_t> deleted = {id};
    for (const auto& [folder, parent] : folders_) {
      if (parent && deleted.contains(*parent)) deleted.insert(folder);
    }
    const std::size_t notes_before = notes_.size();
    for (auto note = notes_.begin(); note != notes_.end();) {
      // Every note in a deleted folder is forgotten; the rest are skipped.
      note = deleted.contains(note->second.folder) ? forget(note) : std::next(note);
    }
    // Drops the deleted folder and all its subfolders from the model.
    std::erase_if(folders_, [&](const auto& folder) { return deleted.contains(folder.first); });
    return "delete folder " + std::to_string(id) + " with " + std::to_string(deleted.size() - 1) + " subfolders and " +
           std::to_string(notes_before - notes_.size()) + " notes";
  }

  std::string insert_note() {
    Note note{any(folders_)->first, {}, {}};
    const std::string title = text(3, note.title_stamp);
    const std::string content = text(12, note.content_stamp);
    // `steps_` stands in as the creation time.
    run(db_, "INSERT INTO note (title, content, date_created, folder_id) VALUES (?1, ?2, ?3, ?4)",
        {title, content, steps_, note.folder});
    const std::int64_t id = sqlite3_last_insert_rowid(db_);
    notes_[id] = note;
    return "insert note " + std::to_string(id);
  }

  std::string delete_note() {
    const auto note = any(notes_);
    const std::int64_t id = note->first;
    run(db_, "DELETE FROM note WHERE id = ?1", {id});
    forget(note);
    return "delete note " + std::to_string(id);
  }

  std::string rewrite(bool title, bool content) {
    auto& [id, note] = *any(notes_);
    std::string title_stamp, content_stamp;
    const std::string new_title = text(3, title_stamp);
    // Both texts are generated even when only one is written. Only the written stamps replace old
    // ones below.
    const std::string new_content = text(12, content_stamp);
    if (title && content) {
      run(db_, "UPDATE note SET title = ?1, content = ?2 WHERE id = ?3", {new_title, new_content, id});
    } else if (title) {
      run(db_, "UPDATE note SET title = ?1 WHERE id = ?2", {new_title, id});
    } else {
      run(db_, "UPDATE note SET content = ?1 WHERE id = ?2", {new_content, id});
    }
    // The old stamp goes to `gone` and the new one takes its place in the model.
    if (title) gone_.push_back(std::exchange(note.title_stamp, title_stamp));
    if (content) gone_.push_back(std::exchange(note.content_stamp, content_stamp));
    return std::string("rewrite") + (title ? " title" : "") + (content ? " content" : "") + " of note " +
           std::to_string(id);
  }

  std::string renumber() {
    const auto note = any(notes_);
    const std::int64_t from = note->first;
    // One to three past the largest id, so the new id is never taken. Changing the rowid makes the
    // index follow the same note to its new id.
    const std::int64_t to = notes_.rbegin()->first + 1 + static_cast<std::int64_t>(pick(3));
    run(db_, "UPDATE note SET id = ?1 WHERE id = ?2", {to, from});
    // Re-keys the map node while keeping its Note value.
    auto moved = notes_.extract(note);
    moved.key() = to;
    notes_.insert(std::move(moved));
    return "renumber note " + std::to_string(from) + " to " + std::to_string(to);
  }

  // An update that leaves the text alone.
  std::string move() {
    auto& [id, note] = *any(notes_);
    // Only folder_id changes, so the index must keep both stamps findable.
    note.folder = any(folders_)->first;
    run(db_, "UPDATE note SET folder_id = ?1 WHERE id = ?2", {note.folder, id});
    return "move note " + std::to_string(id) + " to folder " + std::to_string(note.folder);
  }

  sqlite3* db_;
  std::mt19937 random_;
  std::int64_t steps_ = 0;
  std::int64_t stamps_ = 0;
  // Each folder id mapped to its parent, empty for a root folder; ordered by id for the pass in
  // `delete_folder`.
  std::map<std::int64_t, std::optional<std::int64_t>> folders_;  // to the parent
  std::map<std::int64_t, Note> notes_;
  // Stamps of removed or overwritten texts, which must no longer be found.
  std::vector<std::string> gone_;
};

// Checked after every step, so a failure names the change that broke it.
TEST_F(MigrationsTest, SearchIndexFollowsEveryChangeOfNotes) {
  ASSERT_TRUE(apply(app_migrations()));
  // Folder deletions reach the notes only through the foreign keys.
  ASSERT_EQ(run(db(), "PRAGMA foreign_keys"), Rows{"1"});
  RandomEdits edits(db(), 20240611);
  for (int step = 1; step <= 300; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    // `step()` runs inside the trace, so a failure names the change just made.
    SCOPED_TRACE(edits.step());
    ASSERT_TRUE(search_index_exact());
    // The full comparison with the model is costly, so it runs every 50 steps.
    if (step % 50 != 0) continue;

    Rows ids;
    for (const auto& [id, note] : edits.notes()) ids.push_back(std::to_string(id));
    // The table holds exactly the model's note ids.
    ASSERT_EQ(run(db(), "SELECT id FROM note ORDER BY id"), ids);
    for (const auto& [id, note] : edits.notes()) {
      // Each live stamp is found in exactly its own note.
      EXPECT_EQ(found(note.title_stamp), Rows{std::to_string(id)}) << note.title_stamp;
      EXPECT_EQ(found(note.content_stamp), Rows{std::to_string(id)}) << note.content_stamp;
    }
    // No overwritten or deleted text is found anywhere.
    for (const std::string& stamp : edits.gone()) EXPECT_EQ(found(stamp), Rows{}) << stamp;
  }
}

}  // namespace
}  // namespace lumra::database
