// Every writer of a note's text on a real app.db, and what it leaves in the
// note's history and the Trash: the page's statements (run on the page's
// road, under its checks), the import, a plain SQLite connection, and a
// process killed while it saves. The triggers of the app's migrations do the
// keeping; these tests hold each road to it.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/app_migrations.hpp"
#include "database/connection.hpp"
#include "database/fixtures.hpp"
#include "database/migrations.hpp"
#include "database/query.hpp"
#include "library/library_files.hpp"

namespace lumra::app {
namespace {

namespace fs = std::filesystem;
using database::testing::RawDatabase;
using database::testing::TempFolder;
using nlohmann::json;

// The page's writes. A save names no reason (null: the user's); a rename
// leaves the reason alone, so the version says what made the text it kept.
constexpr std::string_view kSave = "UPDATE note SET content = $1 WHERE id = $2";
constexpr std::string_view kRename = "UPDATE note SET title = $1 WHERE id = $2";
constexpr std::string_view kNewNote =
    "INSERT INTO note (title, content, date_created, folder_id) VALUES ($1, $2, datetime('now'), $3)";
constexpr std::string_view kKeepDraft =
    "INSERT OR REPLACE INTO note_draft (note_id, content, date_modified) VALUES ($1, $2, datetime('now'))";
constexpr std::string_view kDeleteNote = "DELETE FROM note WHERE id = $1";
constexpr std::string_view kDeleteFolder = "DELETE FROM folders WHERE id = $1";
constexpr std::string_view kDeleteForever = "DELETE FROM note_trash WHERE note_id = $1";
// A writer other than the user (the sync folder, a merge) names its reason
// with the text.
constexpr std::string_view kWriteWithReason = "UPDATE note SET content = $1, change_reason = $2, change_count = change_count + 1 WHERE id = $3";

// Restoring a note from the Trash. First its folder, when neither the folder
// it was in nor one of that name is left: each part of the path in turn,
// from the top ("a", "a/b", "a/b/c"), made only when missing, under the part
// before it ($2, null at the top).
constexpr std::string_view kRecreateFolder =
    "INSERT INTO folders (name, parent_id, date_created) "
    "SELECT $1, (SELECT id FROM folders WHERE name = $2), datetime('now') "
    "WHERE NOT EXISTS (SELECT 1 FROM folders WHERE name = $1)";
// Then the note, under its own id, with its newest version's text, into the
// folder it was in (else the one of that name), " (restored)" added to its
// title when that folder holds a note of the same title.
constexpr std::string_view kRestoreNote =
    "INSERT INTO note (id, title, content, date_created, folder_id, file_extension, change_reason) "
    "SELECT t.note_id, "
    "       t.title || CASE WHEN EXISTS (SELECT 1 FROM note AS n WHERE n.folder_id = f.id AND n.title = t.title) "
    "                       THEN ' (restored)' ELSE '' END, "
    "       v.content, t.date_created, f.id, t.file_extension, 'restored' "
    "FROM note_trash AS t "
    "JOIN folders AS f ON f.id = coalesce((SELECT id FROM folders WHERE id = t.folder_id), "
    "                                     (SELECT id FROM folders WHERE name = t.folder_name)) "
    "JOIN note_version AS v ON v.id = (SELECT max(id) FROM note_version WHERE note_id = t.note_id) "
    "WHERE t.note_id = $1";
// Last, the Trash entry, only once the note is back: deleting the entry of a
// note not back would delete its history for good.
constexpr std::string_view kEndTrashEntry =
    "DELETE FROM note_trash WHERE note_id = $1 AND EXISTS (SELECT 1 FROM note WHERE id = $1)";

// How the page finds notes: the search index, and the note list the quick
// switcher matches titles in.
// As the page searches: notes in the Trash may still be in the index for a
// while, and never in an answer.
constexpr std::string_view kSearch =
    "SELECT coalesce(group_concat(rowid), '') FROM (SELECT rowid FROM note_search WHERE note_search MATCH $1 "
    "AND rowid NOT IN (SELECT id FROM note_search_stale) ORDER BY rowid)";
constexpr std::string_view kNoteList = "SELECT id, title, folder_id FROM note ORDER BY folder_id, date_created ASC";

// Folders a > a/b > a/b/c and x, a note in each, made by different writers.
constexpr const char* kLibrary =
    "INSERT INTO folders (id, name, date_created, parent_id) VALUES "
    "(1, 'a', '2024-01-01 00:00:00', NULL), (2, 'a/b', '2024-01-01 00:00:00', 1), "
    "(3, 'a/b/c', '2024-01-01 00:00:00', 2), (4, 'x', '2024-01-01 00:00:00', NULL);"
    "INSERT INTO note (id, title, content, date_created, folder_id, file_extension, change_reason) VALUES "
    "(1, 'one', 'first é', '2024-02-01 10:00:00', 1, NULL, 'created'), "
    "(2, 'two', 'second', '2024-02-02 10:00:00', 2, '.MD', 'imported'), "
    "(3, 'three', 'third', '2024-02-03 10:00:00', 3, NULL, NULL), "
    "(4, 'four', 'fourth', '2024-02-04 10:00:00', 4, NULL, NULL);"
    // Notes 3 and 4 were saved by the user since they were made.
    "UPDATE note SET change_reason = NULL WHERE id IN (3, 4);";

// app.db in a temporary folder, migrated as the program does, with the
// page's connection to it.
class AppDb {
 public:
  explicit AppDb(const std::vector<database::Migration>& migrations = app_migrations()) {
    connection = database::testing::fresh_connection(file);
    migrate(migrations);
  }

  void migrate(const std::vector<database::Migration>& migrations) {
    ASSERT_TRUE(connection) << "app.db could not be opened";
    ASSERT_TRUE(database::apply_migrations(*connection, migrations));
  }

  // A statement of the page, on the page's road.
  void page(std::string_view sql, const json& values = json::array()) {
    auto ran = database::execute_query(*connection, sql, values);
    ASSERT_TRUE(ran) << sql << ": " << ran.error();
  }
  // The first value of the page's query, as JSON text.
  std::string page_value(std::string_view sql, const json& values = json::array()) {
    auto rows = database::select_query(*connection, sql, values);
    if (!rows) return "error: " + rows.error();
    const json parsed = json::parse(rows.value());
    return parsed.empty() ? "" : parsed[0].begin()->dump();
  }
  std::string search(const std::string& words) { return page_value(kSearch, json::array({"\"" + words + "\""})); }

  // From outside, on a plain connection.
  std::string text(const std::string& sql) { return RawDatabase(file).text(sql); }
  bool exec(const std::string& sql) { return RawDatabase(file).exec(sql); }
  std::string lines(const std::string& select) {
    return text("SELECT coalesce(group_concat(line, char(10)), '') FROM (" + select + ")");
  }
  std::string versions() {
    return lines(
        "SELECT note_id || '|' || title || '|' || coalesce(content, '-') || '|' || size || '|' || reason || '>' || "
        "replaced_by AS line FROM note_version ORDER BY id");
  }
  std::string trash() {
    return lines(
        "SELECT note_id || '|' || title || '|' || folder_name || '|' || coalesce(folder_id, '-') AS line "
        "FROM note_trash ORDER BY note_id");
  }
  std::string reasons() {
    return text("SELECT group_concat(id || ':' || coalesce(change_reason, '-'), ',') FROM (SELECT * FROM note ORDER BY id)");
  }
  // FTS5's own check that the index holds exactly the notes' text.
  // The trashed notes' words taken out as the background work does, then
  // SQLite's own check of the index against the notes.
  bool search_index_exact() {
    return exec("INSERT INTO note_search_forget (id) SELECT id FROM note_search_stale; "
                "INSERT INTO note_search (note_search, rank) VALUES ('integrity-check', 1)");
  }
  // Only notes in the Trash wait to leave the index: a restore or a
  // deletion for good takes a note's words out at once.
  std::string waiting_outside_trash() {
    return text("SELECT count(*) FROM note_search_stale WHERE id IN (SELECT id FROM note) "
                "OR id NOT IN (SELECT note_id FROM note_trash)");
  }
  // Entries of the search index itself (not of the note table it reads
  // text from) for the note `id`.
  std::string index_entries_of(std::int64_t id) {
    RawDatabase raw(file);
    raw.exec("CREATE VIRTUAL TABLE temp.search_terms USING fts5vocab(main, note_search, instance)");
    return raw.text("SELECT count(*) FROM temp.search_terms WHERE doc = " + std::to_string(id));
  }

  TempFolder folder;
  fs::path file = folder.path() / "app.db";
  std::unique_ptr<database::Connection> connection;
};

TEST(NoteHistory, EachWriterLeavesExactlyTheVersionBefore) {
  struct Writer {
    const char* name;
    std::function<void(AppDb&)> write;
    const char* versions;
    const char* trash;
    const char* reasons;  // each note's change_reason afterwards
  };
  const Writer writers[] = {
      {"the page's save", [](AppDb& t) { t.page(kSave, {"first é, edited", 1}); },
       "1|one|first é|8|created>saved", "", "1:-,2:imported,3:-,4:-"},
      // A note made without a reason (the editor's new note) was created.
      {"a new note", [](AppDb& t) { t.page(kNewNote, {"five", "", 4}); }, "", "",
       "1:created,2:imported,3:-,4:-,5:created"},
      {"a save of the text already there", [](AppDb& t) { t.page(kSave, {"third", 3}); },
       "", "", "1:created,2:imported,3:-,4:-"},
      {"a rename", [](AppDb& t) { t.page(kRename, {"two, renamed", 2}); },
       "2|two|second|6|imported>renamed", "", "1:created,2:imported,3:-,4:-"},
      {"a write from outside the app", [](AppDb& t) { t.page(kWriteWithReason, {"3rd", "changed outside", 3}); },
       "3|three|third|5|saved>changed outside", "", "1:created,2:imported,3:changed outside,4:-"},
      {"the import",
       [](AppDb& t) {
         const fs::path from = t.folder.path() / "x";
         fs::create_directories(from);
         std::ofstream(from / "four.md") << "fourth";  // already there: not added
         std::ofstream(from / "five.md") << "fifth";
         auto imported = library::import_library(*t.connection, from);
         ASSERT_TRUE(imported) << imported.error();
         EXPECT_EQ(imported->notes, 1u);
       },
       "", "", "1:created,2:imported,3:-,4:-,5:imported"},
      {"a restore from the Trash",
       [](AppDb& t) {
         t.page(kDeleteNote, {4});
         t.page(kRestoreNote, {4});
         t.page(kEndTrashEntry, {4});
       },
       "4|four|fourth|6|saved>deleted", "", "1:created,2:imported,3:-,4:restored"},
      // Nothing to restore into: the entry stays, and with it the history.
      {"a restore whose folder is gone and was not made again",
       [](AppDb& t) {
         t.page(kDeleteFolder, {4});
         t.page(kRestoreNote, {4});
         t.page(kEndTrashEntry, {4});
       },
       "4|four|fourth|6|saved>deleted", "4|four|x|4", "1:created,2:imported,3:-"},
      {"a note's deletion, with an unsaved draft",
       [](AppDb& t) {
         t.page(kKeepDraft, {1, "draft text"});
         t.page(kDeleteNote, {1});
       },
       "1|one|draft text|10|draft>deleted\n1|one|first é|8|created>deleted", "1|one|a|1", "2:imported,3:-,4:-"},
      {"a folder's deletion with the folders inside it", [](AppDb& t) { t.page(kDeleteFolder, {1}); },
       "1|one|first é|8|created>deleted\n2|two|second|6|imported>deleted\n3|three|third|5|saved>deleted",
       "1|one|a|1\n2|two|a/b|2\n3|three|a/b/c|3", "4:-"},
      // A write that names no reason is a save, wherever it comes from.
      {"an update from a plain SQLite connection",
       [](AppDb& t) { ASSERT_TRUE(t.exec("UPDATE note SET content = 'by hand' WHERE id = 2")); },
       "2|two|second|6|imported>saved", "", "1:created,2:-,3:-,4:-"},
      // A writer's reason twice in a row is two changes of that kind.
      {"two writes from outside the app",
       [](AppDb& t) {
         t.page(kWriteWithReason, {"3rd", "changed outside", 3});
         t.page(kWriteWithReason, {"III", "changed outside", 3});
       },
       "3|three|third|5|saved>changed outside\n3|three|3rd|3|changed outside>changed outside", "",
       "1:created,2:imported,3:changed outside,4:-"},
      {"deleting a Trash entry for good",
       [](AppDb& t) {
         t.page(kDeleteNote, {4});
         t.page(kDeleteForever, {4});
       },
       "", "", "1:created,2:imported,3:-"},
  };
  for (const auto& writer : writers) {
    SCOPED_TRACE(writer.name);
    AppDb db;
    ASSERT_TRUE(db.exec(kLibrary));
    writer.write(db);
    EXPECT_EQ(db.versions(), writer.versions);
    EXPECT_EQ(db.trash(), writer.trash);
    EXPECT_EQ(db.reasons(), writer.reasons);
    EXPECT_EQ(db.waiting_outside_trash(), "0");
    EXPECT_TRUE(db.search_index_exact());
    EXPECT_EQ(db.text("SELECT count(*) FROM note_search_deferred"), "0");
  }
}

// Restores the note `id` from the Trash as the page does, making its folder
// path again when it is gone.
void restore(AppDb& db, std::int64_t id) {
  const std::string where = " FROM note_trash WHERE note_id = " + std::to_string(id);
  const std::string path = db.text("SELECT folder_name" + where);
  const bool folder_left = db.text("SELECT EXISTS (SELECT 1 FROM folders WHERE id = (SELECT folder_id" + where +
                                   ") OR name = (SELECT folder_name" + where + "))") == "1";
  if (!folder_left) {
    json parent = nullptr;
    for (std::size_t end = path.find('/'); ; end = path.find('/', end + 1)) {
      const std::string part = path.substr(0, end);
      db.page(kRecreateFolder, {part, parent});
      if (end == std::string::npos) break;
      parent = part;
    }
  }
  db.page(kRestoreNote, {id});
  db.page(kEndTrashEntry, {id});
}

// A folder with two levels inside it goes to the Trash note by note and
// comes back with the same ids, texts and history; while there, no search or
// list of the page finds its notes.
TEST(NoteHistory, AFolderTreeGoesToTheTrashAndComesBackWhole) {
  AppDb db;
  ASSERT_TRUE(db.exec(kLibrary));
  for (int id : {1, 2, 3}) {
    for (int save = 1; save <= 2; ++save) db.page(kSave, {"text " + std::to_string(id) + "." + std::to_string(save), id});
  }
  db.page(kKeepDraft, {3, "unsaved words"});
  const std::string notes_query =
      "SELECT n.id || '|' || n.title || '|' || n.content || '|' || n.date_created || '|' || "
      "coalesce(n.file_extension, '-') || '|' || f.name || '<' || coalesce(p.name, '-') AS line "
      "FROM note n JOIN folders f ON f.id = n.folder_id LEFT JOIN folders p ON p.id = f.parent_id ORDER BY n.id";
  const std::string notes_before = db.lines(notes_query);
  const std::string versions_query =
      "SELECT id || '|' || note_id || '|' || title || '|' || content || '|' || reason || '>' || replaced_by AS line "
      "FROM note_version ORDER BY id";
  const std::string history_before = db.lines(versions_query);
  const std::string versions_before = db.text("SELECT count(*) FROM note_version");
  ASSERT_EQ(db.search("text 3.2"), "\"3\"");

  db.page(kDeleteFolder, {1});
  EXPECT_EQ(db.text("SELECT group_concat(name) FROM folders"), "x");
  EXPECT_EQ(db.text("SELECT group_concat(note_id || ' ' || folder_name, ', ') FROM note_trash"), "1 a, 2 a/b, 3 a/b/c");
  for (int id : {1, 2, 3}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(db.search("text " + std::to_string(id)), "\"\"");
  }
  // The background work takes note 1's words out; notes 2 and 3 still wait
  // when they come back below.
  ASSERT_TRUE(db.exec("INSERT INTO note_search_forget (id) VALUES (1)"));
  EXPECT_EQ(db.index_entries_of(1), "0");
  EXPECT_EQ(db.text("SELECT group_concat(id) FROM note_search_stale"), "2,3");
  EXPECT_EQ(db.index_entries_of(4), "6");  // "fourth": four trigrams of text, two of title
  EXPECT_EQ(db.page_value("SELECT json_group_array(id) FROM (" + std::string(kNoteList) + ")"), "\"[4]\"");

  // Meanwhile the user made a folder "a" again, with a note of the same title.
  db.page("INSERT INTO folders (name, date_created) VALUES ('a', datetime('now'))");
  db.page("INSERT INTO note (title, content, date_created, folder_id, change_reason) "
          "SELECT 'one', 'a new one', datetime('now'), id, 'created' FROM folders WHERE name = 'a'");
  for (int id : {3, 1, 2}) restore(db, id);

  EXPECT_EQ(db.trash(), "");
  std::string expected = notes_before;
  expected.replace(expected.find("|one|"), 5, "|one (restored)|");
  EXPECT_EQ(db.lines(notes_query + " LIMIT 4"), expected);
  EXPECT_EQ(db.lines(versions_query + " LIMIT " + versions_before), history_before);
  EXPECT_EQ(db.text("SELECT group_concat(reason || '>' || replaced_by) FROM note_version WHERE note_id = 3 AND id > "
                    "(SELECT max(id) FROM note_version WHERE replaced_by <> 'deleted')"),
            "draft>deleted,saved>deleted");
  EXPECT_EQ(db.text("SELECT group_concat(coalesce(change_reason, '-')) FROM note WHERE id <= 3"),
            "restored,restored,restored");
  for (int id : {1, 2, 3}) {
    SCOPED_TRACE(id);
    EXPECT_NE(db.index_entries_of(id), "0");
    EXPECT_EQ(db.search("text " + std::to_string(id) + ".2"), "\"" + std::to_string(id) + "\"");
  }
  EXPECT_EQ(db.waiting_outside_trash(), "0");
  EXPECT_TRUE(db.search_index_exact());
  // The first save after the restore keeps the restored text as such.
  db.page(kSave, {"after", 2});
  EXPECT_EQ(db.text("SELECT content || ' ' || reason || '>' || replaced_by FROM note_version ORDER BY id DESC LIMIT 1"),
            "text 2.2 restored>saved");
}

// A save loop in a child process killed at a random moment, again and
// again: every save it was answered for is kept with the version before it,
// and the file and its search index are sound.
TEST(NoteHistory, AKilledSaverLosesNoAnsweredSaveNorItsVersion) {
  AppDb db;
  ASSERT_TRUE(db.exec(kLibrary));
  db.page(kSave, {"save 0", 1});
  db.connection.reset();
  const auto seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  int answered = 0;  // the last save answered, over every round
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const int first = answered + 1;
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      // The child saves on the real connection code and tells each save
      // answered; it never returns to the test runner.
      ::close(pipe_ends[0]);
      auto opened = database::Connection::open(db.file);
      if (!opened) ::_exit(1);
      for (int save = first;; ++save) {
        if (!database::execute_query(*opened.value(), kSave, json::array({"save " + std::to_string(save), 1}))) ::_exit(2);
        if (::write(pipe_ends[1], &save, sizeof save) != sizeof save) ::_exit(3);
      }
    }
    ::close(pipe_ends[1]);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(5, 250)(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saver ended by itself, status " << status;
    for (int save = 0; ::read(pipe_ends[0], &save, sizeof save) == sizeof save;) answered = save;
    ::close(pipe_ends[0]);

    const int last = std::stoi(db.text("SELECT substr(content, 6) FROM note WHERE id = 1"));
    // A save may have committed just before its answer was told.
    EXPECT_GE(last, answered);
    EXPECT_LE(last, answered + 1);
    answered = last;
    // Versions: exactly every text the note had before, in order.
    EXPECT_EQ(db.text("SELECT count(*) FROM note_version WHERE note_id = 1"), std::to_string(last + 1));
    EXPECT_EQ(db.text("SELECT count(*) FROM (SELECT content, row_number() OVER (ORDER BY id) - 1 AS n "
                      "FROM note_version WHERE note_id = 1) WHERE content IS NOT "
                      "(CASE n WHEN 0 THEN 'first é' ELSE 'save ' || (n - 1) END)"),
              "0");
    EXPECT_EQ(db.text("SELECT group_concat(DISTINCT reason || '>' || replaced_by) FROM note_version WHERE id > 1"),
              last >= 1 ? "saved>saved" : "");
    EXPECT_EQ(db.text("PRAGMA integrity_check"), "ok");
    EXPECT_TRUE(db.search_index_exact());
    EXPECT_EQ(db.text("SELECT group_concat(rowid) FROM note_search WHERE note_search MATCH '\"save " +
                      std::to_string(last) + "\"'"),
              "1");
  }
  EXPECT_GT(answered, 0) << "no save was answered in any round";
}

// A library made before history was kept: its notes keep their text, their
// history starts at it, and the first change after leaves one version.
TEST(NoteHistory, AnOlderLibraryStartsItsHistoryAtTheCurrentText) {
  const auto all = app_migrations();
  const auto before_history = std::find_if(all.begin(), all.end(), [](const auto& m) { return m.version == 11; });
  ASSERT_NE(before_history, all.end());
  AppDb db(std::vector<database::Migration>(all.begin(), before_history));
  ASSERT_TRUE(db.exec(
      "INSERT INTO folders (id, name, date_created) VALUES (1, 'old', '2023-01-01 00:00:00');"
      "INSERT INTO note (id, title, content, date_created, folder_id) VALUES "
      "(1, 'kept', 'old text ü', '2023-01-02 00:00:00', 1), (2, 'also', 'other text', '2023-01-03 00:00:00', 1);"
      "INSERT INTO note_draft (note_id, content, date_modified) VALUES (2, 'a draft', '2023-01-04 00:00:00');"));
  const std::string before = db.lines("SELECT id || '|' || title || '|' || content AS line FROM note ORDER BY id");
  db.migrate(all);

  EXPECT_EQ(db.lines("SELECT id || '|' || title || '|' || content AS line FROM note ORDER BY id"), before);
  EXPECT_EQ(db.reasons(), "1:-,2:-");
  EXPECT_EQ(db.versions(), "");
  db.page(kSave, {"new text", 1});
  db.page(kDeleteNote, {2});
  EXPECT_EQ(db.versions(), "1|kept|old text ü|11|saved>saved\n2|also|a draft|7|draft>deleted\n2|also|other text|10|saved>deleted");
  EXPECT_EQ(db.trash(), "2|also|old|1");
  EXPECT_TRUE(db.search_index_exact());
}

}  // namespace
}  // namespace lumra::app
