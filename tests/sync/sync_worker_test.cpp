// The sync engine's rules on a real app.db and a real folder: what reaches
// the folder when the library changes, what reaches the library when files
// change, merges, conflicts, echoes and the guards. Time is the test's own
// clock, moved on past the settle time between steps.

#include "sync/sync_worker.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/app_migrations.hpp"
#include "database/connection.hpp"
#include "database/fixtures.hpp"
#include "database/migrations.hpp"
#include "history/history_fixture.hpp"
#include "sync/identity_line.hpp"

namespace lumra::sync {
namespace {

namespace fs = std::filesystem;
using history::testing::run_on;
using nlohmann::json;

std::optional<std::string> read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void write_text(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

class SyncWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(data);
    fs::create_directories(folder);
    connection = database::testing::fresh_connection(data / "app.db");
    ASSERT_TRUE(connection);
    auto migrations = app::app_migrations();
    ASSERT_TRUE(database::apply_migrations(*connection, migrations));
    host = std::make_unique<database::HostStatements>(*connection);
    page = std::make_unique<database::testing::RawDatabase>(data / "app.db");
    sql("INSERT INTO folders (name, date_created) VALUES ('rust', datetime('now'))");
    sql("INSERT INTO folders (name, date_created) VALUES ('go', datetime('now'))");
    add_note("Borrowing", "# Borrowing\none\ntwo\nthree\nfour\n");
    SyncListener listener;
    listener.notes_changed = [this](const json& changes) { changes_.push_back(changes); };
    worker = std::make_unique<SyncWorker>(*connection, data, listener);
    auto chosen = worker->choose(folder);
    ASSERT_TRUE(chosen) << chosen.error();
    settle();
    ASSERT_EQ(state(), "watching");
  }

  std::vector<std::int64_t> sql(const std::string& text, const std::vector<history::testing::Value>& values = {}) {
    return run_on(page->get(), text, values);
  }
  std::int64_t add_note(const std::string& title, const std::string& content, std::int64_t folder_id = 1) {
    sql("INSERT INTO note (title, content, date_created, folder_id) VALUES (?1, ?2, datetime('now'), ?3)",
        {title, content, folder_id});
    return sql("SELECT max(id) FROM note")[0];
  }
  std::string note_text(std::int64_t id) {
    return page->text("SELECT content FROM note WHERE id = " + std::to_string(id));
  }
  std::string state() { return worker->status()["state"].get<std::string>(); }

  // Steps the worker as the engine does, over a few settle times.
  void settle(int rounds = 4) {
    for (int i = 0; i < rounds; ++i) {
      while (worker->step(now)) {
      }
      now += std::chrono::milliseconds(1100);
    }
  }
  // A note file's text without its identity line; none when missing.
  std::optional<std::string> file(const std::string& relative) {
    auto bytes = read_text(folder / relative);
    if (!bytes) return std::nullopt;
    return without_identity(*bytes).content;
  }
  std::size_t incoming() const { return changes_.size(); }

  database::testing::TempFolder temp;
  fs::path data = temp.path() / "data";
  fs::path folder = temp.path() / "sync";
  std::unique_ptr<database::Connection> connection;
  std::unique_ptr<database::HostStatements> host;
  std::unique_ptr<database::testing::RawDatabase> page;
  std::unique_ptr<SyncWorker> worker;
  std::vector<json> changes_;
  SyncWorker::Clock::time_point now = SyncWorker::Clock::now();
};

TEST_F(SyncWorkerTest, FirstFillWritesEveryNoteWithItsIdentity) {
  const auto bytes = read_text(folder / "rust/Borrowing.md");
  ASSERT_TRUE(bytes);
  const IdentifiedText text = without_identity(*bytes);
  EXPECT_EQ(text.content, "# Borrowing\none\ntwo\nthree\nfour\n");
  EXPECT_EQ(text.id, page->text("SELECT uid FROM note_uid WHERE note_id = 1"));
  EXPECT_EQ(page->text("SELECT content FROM note WHERE id = 1"), text.content);  // the library never holds the line
  EXPECT_EQ(incoming(), 0u);
}

// Every road of a change in the library reaches the folder; a rename or move
// renames the file (its inode stays).
TEST_F(SyncWorkerTest, LibraryChangesReachTheFolder) {
  ino_t inode = 0;
  struct Case {
    const char* name;
    std::function<void()> change;
    const char* present;  // the note's file now
    const char* absent;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"save", [&] { sql("UPDATE note SET content = 'saved\n' WHERE id = 1"); }, "rust/Borrowing.md", nullptr, "saved\n"},
      {"rename", [&] { sql("UPDATE note SET title = 'Lifetimes' WHERE id = 1"); }, "rust/Lifetimes.md",
       "rust/Borrowing.md", "saved\n"},
      {"move", [&] { sql("UPDATE note SET folder_id = 2 WHERE id = 1"); }, "go/Lifetimes.md", "rust/Lifetimes.md",
       "saved\n"},
      {"folder rename", [&] { sql("UPDATE folders SET name = 'golang' WHERE id = 2"); }, "golang/Lifetimes.md",
       "go/Lifetimes.md", "saved\n"},
      {"delete", [&] { sql("DELETE FROM note WHERE id = 1"); }, nullptr, "golang/Lifetimes.md", nullptr},
      {"restore",
       [&] {
         sql("INSERT INTO note (id, title, content, date_created, folder_id, change_reason) "
             "SELECT note_id, title, 'restored\n', date_created, folder_id, 'restored' FROM note_trash WHERE note_id = 1");
         sql("DELETE FROM note_trash WHERE note_id = 1");
       },
       "golang/Lifetimes.md", nullptr, "restored\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    settle(1);
    if (c.present) {
      EXPECT_EQ(file(c.present), std::optional<std::string>(c.text));
    }
    if (c.absent) {
      EXPECT_FALSE(fs::exists(folder / c.absent));
    }
    if (c.present) {
      struct stat info {};
      ASSERT_EQ(::stat((folder / c.present).c_str(), &info), 0);
      const std::string name = c.name;
      if (name == "rename" || name == "move" || name == "folder rename") {
        EXPECT_EQ(info.st_ino, inode) << "renamed, not written anew";
      }
      inode = info.st_ino;
    }
  }
  EXPECT_EQ(sql("SELECT count(*) FROM note_trash")[0], 0);
  EXPECT_FALSE(fs::exists(folder / "go")) << "an emptied directory goes";
  EXPECT_EQ(incoming(), 0u) << "our own writes never come back";
}

// Files changed by hand reach the library, each with a version kept.
TEST_F(SyncWorkerTest, FolderChangesReachTheLibrary) {
  const std::string id = page->text("SELECT uid FROM note_uid WHERE note_id = 1");
  struct Case {
    const char* name;
    std::function<void()> change;
    const char* expect_sql;  // one row, one column, as text
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"edit", [&] { write_text(folder / "rust/Borrowing.md", with_identity("edited by hand\n", id)); },
       "SELECT content || '|' || change_reason FROM note WHERE id = 1", "edited by hand\n|changed outside"},
      {"rename", [&] { fs::rename(folder / "rust/Borrowing.md", folder / "rust/Ownership.md"); },
       "SELECT id || '|' || title FROM note WHERE title = 'Ownership'", "1|Ownership"},
      {"move to a new directory", [&] { fs::create_directories(folder / "c/deep"); fs::rename(folder / "rust/Ownership.md", folder / "c/deep/Ownership.md"); },
       "SELECT f.name FROM note AS n JOIN folders AS f ON f.id = n.folder_id WHERE n.id = 1", "c/deep"},
      {"new file", [&] { write_text(folder / "go/Channels.md", "# Channels\n"); },
       "SELECT title || '|' || content FROM note WHERE folder_id = 2", "Channels|# Channels\n"},
      {"copy", [&] { fs::copy_file(folder / "c/deep/Ownership.md", folder / "c/deep/Ownership copy.md"); },
       "SELECT count(*) || '|' || count(DISTINCT u.uid) FROM note AS n JOIN note_uid AS u ON u.note_id = n.id "
       "WHERE n.title LIKE 'Ownership%'",
       "2|2"},
      {"delete", [&] { fs::remove(folder / "c/deep/Ownership.md"); },
       "SELECT count(*) || '|' || (SELECT count(*) FROM note_trash WHERE note_id = 1) FROM note WHERE id = 1", "0|1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    settle();
    EXPECT_EQ(page->text(c.expect_sql), c.expected);
  }
  EXPECT_EQ(sql("SELECT count(*) FROM note_version WHERE note_id = 1 AND content = '# Borrowing\none\ntwo\nthree\nfour\n'")[0], 1)
      << "the text before the outside edit is a version";
  // The new file got its note's id written into it.
  const auto channels = read_text(folder / "go/Channels.md");
  ASSERT_TRUE(channels);
  EXPECT_EQ(without_identity(*channels).id,
            page->text("SELECT uid FROM note_uid WHERE note_id = (SELECT id FROM note WHERE title = 'Channels')"));
  EXPECT_EQ(changes_.size(), cases.size());
  EXPECT_EQ(changes_.back()["removed_ids"], json::array({1}));
}

// Both sides changed: lines apart merge, overlapping lines and unsaved
// drafts are conflicts that keep both texts; an engine's conflict copy is a
// conflict too, and resolving removes the copy.
TEST_F(SyncWorkerTest, BothSidesChanged) {
  const std::string id = page->text("SELECT uid FROM note_uid WHERE note_id = 1");
  struct Case {
    const char* name;
    const char* ours;   // saved in the library (or typed as a draft)
    bool draft;
    const char* theirs;  // the file (or the conflict copy's text)
    const char* copy;    // the conflict copy's name, or null
    const char* merged;  // the note's text afterwards, or null for a conflict
  };
  const std::vector<Case> cases = {
      {"lines apart merge", "# Borrowing\nONE\ntwo\nthree\nfour\n", false, "# Borrowing\none\ntwo\nthree\nFOUR\n",
       nullptr, "# Borrowing\nONE\ntwo\nthree\nFOUR\n"},
      {"same line", "# Borrowing\nONE\ntwo\nthree\nFOUR\nours\n", false, "# Borrowing\nONE\ntwo\nthree\nFOUR\ntheirs\n",
       nullptr, nullptr},
      {"draft", "typed, not saved\n", true, "# Borrowing\nfrom outside\n", nullptr, nullptr},
      {"conflict copy", "# Borrowing\nmine\n", false, "# Borrowing\nthe other machine's\n",
       "Borrowing.sync-conflict-20261217-120102-ABCDEFG.md", nullptr},
      // Edits apart on two machines, one side kept in an engine's copy: merged
      // against the text both had before (the note's version), the copy gone.
      {"conflict copy with lines apart", "# Borrowing\nresolved in conflict copy\nours below\n", false,
       "# Borrowing, theirs above\nresolved in conflict copy\n", "Borrowing.sync-conflict-20261217-130000-ABCDEFG.md",
       "# Borrowing, theirs above\nresolved in conflict copy\nours below\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string saved_before = note_text(1);
    if (c.draft) {
      sql("INSERT OR REPLACE INTO note_draft (note_id, content, date_modified) VALUES (1, ?1, datetime('now'))", {std::string(c.ours)});
    } else {
      sql("UPDATE note SET content = ?1 WHERE id = 1", {std::string(c.ours)});
      if (c.copy == nullptr) {
        // The save is still on its way out when the file changes.
      } else {
        settle(1);
      }
    }
    const std::string name = c.copy ? c.copy : "Borrowing.md";
    // Written outside before the engine writes our save.
    write_text(folder / "rust" / name, with_identity(c.theirs, id));
    settle();
    if (c.merged) {
      EXPECT_EQ(note_text(1), c.merged);
      EXPECT_EQ(file("rust/Borrowing.md"), std::optional<std::string>(c.merged));
      EXPECT_EQ(page->text("SELECT change_reason FROM note WHERE id = 1"), "merged");
      if (c.copy) {
        EXPECT_FALSE(fs::exists(folder / "rust" / c.copy));
      }
      continue;
    }
    EXPECT_EQ(worker->status()["conflict_ids"], json::array({1}));
    auto conflict = worker->conflict(1);
    ASSERT_TRUE(conflict) << conflict.error();
    EXPECT_EQ(conflict.value()["ours"], c.ours);
    EXPECT_EQ(conflict.value()["theirs"], c.theirs);
    EXPECT_EQ(conflict.value()["theirs_label"], name);
    EXPECT_EQ(note_text(1), c.draft ? saved_before : c.ours) << "neither text is overwritten";
    if (c.draft) {
   EXPECT_EQ(page->text("SELECT content FROM note_draft WHERE note_id = 1"), c.ours);
    }
    if (!c.copy) {
   EXPECT_EQ(file("rust/Borrowing.md"), std::optional<std::string>(c.theirs));
    }
    const std::string kept = std::string("# Borrowing\nresolved in ") + c.name + "\n";
    auto resolved = worker->resolve(1, kept);
    ASSERT_TRUE(resolved) << resolved.error();
    settle(1);
    EXPECT_EQ(resolved.value()["conflicts"], 0);
    EXPECT_EQ(note_text(1), kept);
    EXPECT_EQ(file("rust/Borrowing.md"), std::optional<std::string>(kept));
    EXPECT_EQ(sql("SELECT count(*) FROM note_draft")[0], 0);
    if (c.copy) {
   EXPECT_FALSE(fs::exists(folder / "rust" / c.copy));
    }
  }
  EXPECT_FALSE(worker->conflict(1)) << "no conflict for this note";
}

TEST_F(SyncWorkerTest, ManySavesNeverComeBackAsOutsideChanges) {
  for (int i = 0; i < 200; ++i) {
    sql("UPDATE note SET content = ?1 WHERE id = 1", {"save " + std::to_string(i) + "\n"});
    if (i % 7 == 0) settle(1);
  }
  settle();
  EXPECT_EQ(file("rust/Borrowing.md"), std::optional<std::string>("save 199\n"));
  EXPECT_EQ(incoming(), 0u);
  EXPECT_EQ(sql("SELECT count(*) FROM note_version WHERE reason = 'changed outside' OR replaced_by = 'changed outside'")[0], 0);
}

// A stop between a file's rename and its record (kill -9): at the next look
// the file holds a text the note had since its last sync. That is our own
// write, not a change from outside: no conflict, and the newest text goes
// out over it.
TEST_F(SyncWorkerTest, AWriteWhoseRecordAStopCutOffIsOurOwn) {
  const std::string id = page->text("SELECT uid FROM note_uid WHERE note_id = 1");
  sql("UPDATE note SET content = ?1 WHERE id = 1", {std::string("# Borrowing\nsave 1\n")});
  sql("UPDATE note SET content = ?1 WHERE id = 1", {std::string("# Borrowing\nsave 2\n")});
  // What the killed engine had renamed into place, unrecorded.
  write_text(folder / "rust/Borrowing.md", with_identity("# Borrowing\nsave 1\n", id));
  settle();
  EXPECT_EQ(worker->status()["conflict_ids"], json::array());
  EXPECT_EQ(note_text(1), "# Borrowing\nsave 2\n");
  EXPECT_EQ(file("rust/Borrowing.md"), std::optional<std::string>("# Borrowing\nsave 2\n"));
  EXPECT_EQ(incoming(), 0u);
}

// The folder gone: paused by itself, nothing deleted, and back when it is.
TEST_F(SyncWorkerTest, AVanishedFolderPausesAndDeletesNothing) {
  const fs::path away = temp.path() / "away";
  fs::rename(folder, away);
  settle();
  EXPECT_EQ(state(), "missing");
  EXPECT_EQ(sql("SELECT count(*) FROM note")[0], 1);
  sql("UPDATE note SET content = 'while away\n' WHERE id = 1");
  fs::rename(away, folder);
  settle();
  EXPECT_EQ(state(), "watching");
  EXPECT_EQ(file("rust/Borrowing.md"), std::optional<std::string>("while away\n"));
}

// Many files vanishing at once ask first; "keep" writes them back.
TEST_F(SyncWorkerTest, ManyVanishingFilesAsk) {
  for (int i = 0; i < 60; ++i) add_note("Note " + std::to_string(i), "text " + std::to_string(i) + "\n", 2);
  settle();
  fs::remove_all(folder / "go");
  settle();
  EXPECT_EQ(state(), "asking");
  EXPECT_EQ(worker->status()["asking"], json({{"vanished", 60}}));
  EXPECT_EQ(sql("SELECT count(*) FROM note")[0], 61);
  auto kept = worker->deletes(false);
  ASSERT_TRUE(kept) << kept.error();
  settle();
  EXPECT_EQ(state(), "watching");
  EXPECT_EQ(file("go/Note 42.md"), std::optional<std::string>("text 42\n"));
  EXPECT_EQ(sql("SELECT count(*) FROM note_trash")[0], 0);
}

// Nothing outside the folder is read through a link, and bad files are
// skipped with the library untouched.
TEST_F(SyncWorkerTest, LinksAndBadFilesAreLeftAlone) {
  const fs::path outside = temp.path() / "outside";
  write_text(outside / "Secret.md", "not for the library\n");
  fs::create_directory_symlink(outside, folder / "linked");
  fs::create_symlink(outside / "Secret.md", folder / "rust/Secret.md");
  write_text(folder / "rust/Binary.md", std::string("\xff\xfe\x00 not text", 12));
  write_text(folder / "rust/.hidden.md", "hidden\n");
  write_text(folder / "rust/~syncthing~Borrowing.md.tmp", "half a note");
  settle();
  EXPECT_EQ(sql("SELECT count(*) FROM note")[0], 1);
  EXPECT_EQ(read_text(outside / "Secret.md"), std::optional<std::string>("not for the library\n"));
}

// A folder that already holds another machine's copy: the same note
// matches (and takes the file's id, so the two machines agree), a new file
// is added, a different text is a conflict.
TEST_F(SyncWorkerTest, ChoosingAFolderWithNotesMerges) {
  const fs::path other = temp.path() / "other";
  const std::string their_id = new_note_id();
  write_text(other / "rust/Borrowing.md", with_identity("# Borrowing\none\ntwo\nthree\nfour\n", their_id));
  write_text(other / "rust/Traits.md", "# Traits\n");
  add_note("Macros", "# Macros, here\n");
  write_text(other / "rust/Macros.md", "# Macros, there\n");
  auto chosen = worker->choose(other);
  ASSERT_TRUE(chosen) << chosen.error();
  settle();
  EXPECT_EQ(page->text("SELECT uid FROM note_uid WHERE note_id = 1"), their_id);
  EXPECT_EQ(read_text(other / "rust/Borrowing.md"), with_identity("# Borrowing\none\ntwo\nthree\nfour\n", their_id))
      << "a matched file is left as it was";
  EXPECT_EQ(page->text("SELECT content FROM note WHERE title = 'Traits'"), "# Traits\n");
  const auto macros = sql("SELECT id FROM note WHERE title = 'Macros'");
  ASSERT_EQ(macros.size(), 1u);
  EXPECT_EQ(worker->status()["conflict_ids"], json::array({macros[0]}));
  EXPECT_EQ(note_text(macros[0]), "# Macros, here\n");
  EXPECT_EQ(file("../other/rust/Macros.md"), std::optional<std::string>("# Macros, there\n"));
  const std::size_t changes = incoming();
  settle();
  EXPECT_EQ(incoming(), changes) << "nothing goes back and forth";
}

// Two libraries on one folder, as two machines joined by an engine: each
// takes the other's changes once, and nothing loops.
TEST_F(SyncWorkerTest, TwoLibrariesOnOneFolderNeverLoop) {
  const fs::path other_data = temp.path() / "other-data";
  fs::create_directories(other_data);
  auto other_connection = database::testing::fresh_connection(other_data / "app.db");
  ASSERT_TRUE(other_connection);
  auto migrations = app::app_migrations();
  ASSERT_TRUE(database::apply_migrations(*other_connection, migrations));
  database::HostStatements other_host(*other_connection);
  database::testing::RawDatabase other_page(other_data / "app.db");
  std::vector<json> other_changes;
  SyncListener listener;
  listener.notes_changed = [&](const json& changes) { other_changes.push_back(changes); };
  SyncWorker other(*other_connection, other_data, listener);
  ASSERT_TRUE(other.choose(folder));
  const auto both = [&](int rounds) {
    for (int i = 0; i < rounds; ++i) {
      while (worker->step(now) || other.step(now)) {
      }
      now += std::chrono::milliseconds(1100);
    }
  };
  both(4);
  EXPECT_EQ(other_page.text("SELECT content FROM note WHERE title = 'Borrowing'"), "# Borrowing\none\ntwo\nthree\nfour\n");
  EXPECT_EQ(other_page.text("SELECT uid FROM note_uid"), page->text("SELECT uid FROM note_uid WHERE note_id = 1"));
  sql("UPDATE note SET content = 'from here\n' WHERE id = 1");
  both(4);
  EXPECT_EQ(other_page.text("SELECT content FROM note WHERE title = 'Borrowing'"), "from here\n");
  run_on(other_page.get(), "UPDATE note SET content = 'from there\n' WHERE title = 'Borrowing'");
  both(4);
  EXPECT_EQ(note_text(1), "from there\n");
  const std::size_t here = incoming();
  const std::size_t there = other_changes.size();
  both(6);
  EXPECT_EQ(incoming(), here);
  EXPECT_EQ(other_changes.size(), there);
  EXPECT_EQ(sql("SELECT count(*) FROM note_version WHERE note_id = 1")[0], 2) << "one version per change, no echoes";
}

TEST_F(SyncWorkerTest, RefusesTheDataFolderAndWhatHoldsIt) {
  struct Case {
    fs::path folder;
    const char* refused;
  };
  fs::create_directories(data / "inside");
  const std::vector<Case> cases = {
      {data / "inside", "inside-data-folder"},
      {temp.path(), "contains-data-folder"},
      {temp.path() / "does-not-exist", "unusable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused);
    auto answer = worker->choose(c.folder);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer.value()["refused"], c.refused);
  }
  EXPECT_EQ(worker->status()["folder"], folder.string()) << "a refusal changes nothing";
}

}  // namespace
}  // namespace lumra::sync
