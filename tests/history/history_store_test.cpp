/*
 * Exercises HistoryStore on libraries built through the fixture: packing versions into full and
 * delta forms, removing versions, removal by date, trash expiry, usage figures and error messages.
 * Each test writes notes and saves through the page handle, then runs a store on the fixture's
 * connection and checks its results against SQL on note_version and against read_all snapshots
 * taken earlier. The last test forks children that pack and remove while they are killed at
 * random, then reopens the file after each kill to check that nothing is lost.
 */
#include "history/history_store.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>

#include "history/version_pack.hpp"
#include "history_fixture.hpp"

namespace lumra::history {
namespace {

using testing::HistoryFixture;

class HistoryStoreTest : public HistoryFixture {
 protected:
  // A note of about `size` bytes saved `saves` times with one-line edits,
  // renamed once on the way; then a second note saved a few times and
  // deleted (so it is in the Trash, its draft kept as a version).
  void build_library(std::size_t size, int saves) {
    // A fixed seed gives the same texts on every run, so the exact version counts below hold.
    std::mt19937 random(11);
    std::string text = testing::note_text(size, random);
    note = add_note(text);
    for (int i = 0; i < saves; ++i) {
      text = testing::edit_one_line(text, random);
      save(note, text);
      // The rename comes once, at the middle save: with 150 saves, when i is 75.
      if (i == saves / 2) run("UPDATE note SET title = 'Renamed' WHERE id = ?1", {note});
    }
    trashed = add_note("short note\n");
    save(trashed, "short note\nsecond line\n");
    save(trashed, "short note\nsecond line, edited\n");
    run("INSERT INTO note_draft (note_id, content, date_modified) VALUES (?1, 'a draft', datetime('now'))", {trashed});
    run("DELETE FROM note WHERE id = ?1", {trashed});
  }
  std::int64_t note = 0;
  std::int64_t trashed = 0;
};

TEST_F(HistoryStoreTest, PackingKeepsEveryVersionReadingTheSameAndTheNewestPlain) {
  build_library(10 * 1024, 150);
  HistoryStore store(*connection);
  const auto before = read_all(store);
  ASSERT_EQ(before.size(), 150u + 1 + 2 + 2);  // saves, the rename, the other note's saves, draft and last text

  // Two versions stay unpacked, one per note, which matches the next check that no note's newest
  // version has null content.
  EXPECT_EQ(pack_everything(store), static_cast<std::int64_t>(before.size()) - 2);
  EXPECT_EQ(read_all(store), before);
  EXPECT_EQ(count("SELECT count(*) FROM note_version v WHERE content IS NULL AND id = "
                  "(SELECT max(id) FROM note_version w WHERE w.note_id = v.note_id)"),
            0);
  // Both kinds are used, and no chain of deltas runs past the longest allowed.
  EXPECT_GT(count("SELECT count(*) FROM note_version WHERE substr(packed, 1, 1) = CAST('F' AS BLOB)"), 1);
  // After 150 one-line edits most versions should be deltas, and more than one full version shows
  // that chains are cut.
  EXPECT_GT(count("SELECT count(*) FROM note_version WHERE substr(packed, 1, 1) = CAST('D' AS BLOB)"), 100);
  // Takes each of the note's versions in id order as the code point of its first packed byte, with
  // 'P' standing for a version whose packed is null.
  const auto kinds = run("SELECT unicode(coalesce(substr(packed, 1, 1), 'P')) FROM note_version WHERE note_id = ?1 ORDER BY id",
                         {note});
  int run_of_deltas = 0;
  for (const auto kind : kinds) {
    // Counts consecutive deltas and restarts at any full or plain version; for example D D F D
    // gives 1, 2, 0, 1.
    run_of_deltas = kind == 'D' ? run_of_deltas + 1 : 0;
    EXPECT_LE(run_of_deltas, 64);
  }
  // A second pass finds nothing more; new saves are found from where it ended.
  auto again = store.plain_versions(0);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->ids.empty());
  save(note, "a new text");
  save(note, "a newer text");
  // Starts from the through mark of the pass that found nothing, so only versions made after that
  // pass are listed.
  auto later = store.plain_versions(again->through);
  ASSERT_TRUE(later);
  EXPECT_EQ(later->ids.size(), 2u);  // the one that was newest, and the next
}

TEST_F(HistoryStoreTest, RemovingVersionsReEncodesTheirNeighboursAndNeverTheNewest) {
  build_library(6 * 1024, 140);
  HistoryStore store(*connection);
  pack_everything(store);
  const auto ids = run("SELECT id FROM note_version WHERE note_id = ?1 ORDER BY id", {note});
  // Full versions other than the note's first, so removing one hits a base that later deltas
  // depend on.
  const auto keyframes = run("SELECT id FROM note_version WHERE note_id = ?1 AND substr(packed, 1, 1) = CAST('F' AS BLOB) "
                             "AND id > (SELECT min(id) FROM note_version WHERE note_id = ?1) ORDER BY id",
                             {note});
  ASSERT_FALSE(keyframes.empty());
  struct Case {
    const char* name;
    std::vector<std::int64_t> remove;
    std::int64_t removed;
  };
  // The cases run in order on the same store, so each expectation is built from what the case
  // before left. That is why the case that is gone already can reuse ids[20], which the first case
  // removed.
  const Case cases[] = {
      {"a delta in the middle", {ids[20]}, 1},
      {"a full version with deltas against it", {keyframes[0]}, 1},
      {"a run of ten", {ids[30], ids[31], ids[32], ids[33], ids[34], ids[35], ids[36], ids[37], ids[38], ids[39]}, 10},
      {"the oldest", {ids[0]}, 1},
      {"the newest is kept", {ids.back()}, 0},
      {"the version before the newest", {ids[ids.size() - 2]}, 1},
      {"one that is gone already", {ids[20]}, 0},
      {"an unknown id", {999999}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto expected = read_all(store);
    for (const auto id : c.remove) expected.erase(id);
    // Removing the newest is refused, so its expectation is the library unchanged.
    if (c.remove.front() == ids.back()) expected = read_all(store);
    auto removed = store.remove(c.remove);
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_EQ(removed.value(), c.removed);
    // Neighbours that were re-encoded after a removal must still read exactly as before.
    EXPECT_EQ(read_all(store), expected);
  }
  // The re-encoded versions pack into the same chains: packing again finds
  // nothing plain but the newest.
  EXPECT_EQ(pack_everything(store), 0);
}

TEST_F(HistoryStoreTest, RemoveOlderTakesVersionsBeforeTheDateButNeverANotesNewest) {
  build_library(2 * 1024, 10);
  HistoryStore store(*connection);
  pack_everything(store);
  // The note's versions were replaced on days 1..11 of January; the trashed
  // note's three (and its draft) in 2025.
  run("UPDATE note_version SET date_replaced = datetime('2026-01-01', '+' || (id - 1) || ' days') WHERE note_id = ?1",
      {note});
  // build_library gives the note 11 versions (10 saves plus the rename) and the trashed note 4.
  // With the note's ids from 1, the update above dates them 2026-01-01 to 2026-01-11 at midnight.
  run("UPDATE note_version SET date_replaced = '2025-06-01 10:00:00' WHERE note_id = ?1", {trashed});
  const auto texts = read_all(store);
  struct Case {
    const char* before;
    std::int64_t removed;
    std::int64_t left;
  };
  // Traced on those dates, each case acting on what the last left: 2026-01-03 00:00:00 takes ids 1
  // and 2 and three of the trashed four. The bare date reads as that same midnight and takes
  // nothing. 2026-01-05T12:00 takes ids 3 to 5. 2030 takes all but each note's newest.
  const Case cases[] = {
      {"2025-01-01", 0, 11 + 4},
      {"2026-01-03 00:00:00", 2 + 3, 9 + 1},  // the trashed note keeps its newest
      {"2026-01-03", 0, 10},
      {"2026-01-05T12:00", 3, 7},
      {"2030-01-01", 5, 2},  // one per note
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    // The outer result fails only on an error; the inner value is empty when the text is no date,
    // as the loop at the end checks.
    auto date = store.normal_date(c.before);
    ASSERT_TRUE(date && date.value());
    auto ids = store.versions_before(*date.value());
    ASSERT_TRUE(ids);
    auto removed = store.remove(ids.value());
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_EQ(removed.value(), c.removed);
    EXPECT_EQ(static_cast<std::int64_t>(version_ids().size()), c.left);
    // Whatever remains must still read as in the snapshot taken before the first removal.
    for (const auto& [id, text] : read_all(store)) EXPECT_EQ(text, texts.at(id)) << "version " << id;
  }
  for (const char* not_a_date : {"", "yesterday", "2026-13-45", "1 January 2026"}) {
    auto date = store.normal_date(not_a_date);
    ASSERT_TRUE(date);
    EXPECT_FALSE(date.value()) << not_a_date;
  }
}

TEST_F(HistoryStoreTest, UsageSplitsTheLibrarysVersionsFromTheTrashAndTheTrashExpires) {
  build_library(4 * 1024, 20);
  HistoryStore store(*connection);
  auto plain = store.usage();
  ASSERT_TRUE(plain) << plain.error();
  // 20 saves plus the rename; the trashed note's versions count only under trash.
  EXPECT_EQ(plain->versions, 21);
  EXPECT_EQ(plain->trash_notes, 1);
  EXPECT_EQ(plain->history_bytes, count("SELECT sum(size) FROM note_version WHERE note_id = " + std::to_string(note)));
  EXPECT_EQ(plain->trash_bytes, count("SELECT sum(size) FROM note_version WHERE note_id = " + std::to_string(trashed)));
  pack_everything(store);
  auto packed = store.usage();
  ASSERT_TRUE(packed);
  EXPECT_EQ(packed->versions, 21);
  // Packing must bring the library's history below a quarter of its plain size, while the version
  // count stays 21.
  EXPECT_LT(packed->history_bytes * 4, plain->history_bytes);

  // An entry deleted 40 days ago goes with its versions; one of 10 days
  // stays; a restored note's versions stay though its old entry goes.
  const std::int64_t restored = add_note("restored note");
  save(restored, "restored note, edited");
  // Saved once and deleted, then inserted again with the same id and change_reason 'restored', so
  // its trash entry remains while the note is back.
  run("DELETE FROM note WHERE id = ?1", {restored});
  run("INSERT INTO note (id, title, content, date_created, folder_id, change_reason) "
      "VALUES (?1, 'back', 'restored note, edited', datetime('now'), 1, 'restored')",
      {restored});
  const std::int64_t recent = add_note("recent note");
  run("DELETE FROM note WHERE id = ?1", {recent});
  run("UPDATE note_trash SET date_deleted = datetime('now', '-40 days') WHERE note_id IN (?1, ?2)", {trashed, restored});
  run("UPDATE note_trash SET date_deleted = datetime('now', '-10 days') WHERE note_id = ?1", {recent});
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // Thirty days before now, in seconds since the epoch, the same unit as the dates the store
  // compares against.
  const std::int64_t cutoff = now - 30 * 24 * 3600;
  auto entries = store.trash_entries_before(cutoff);
  ASSERT_TRUE(entries);
  // Only the two entries dated 40 days back fall before the cutoff; the recent one, at 10 days,
  // does not.
  EXPECT_EQ(entries.value(), (std::vector<std::int64_t>{trashed, restored}));
  std::vector<std::int64_t> removed;
  for (const auto entry : entries.value()) {
    auto emptied = store.empty_trash_entry(entry, cutoff);
    ASSERT_TRUE(emptied) << emptied.error();
    removed.push_back(emptied.value());
  }
  // The trashed note loses its 4 versions; the restored note loses none because it is back in the
  // library, though its trash entry goes.
  EXPECT_EQ(removed, (std::vector<std::int64_t>{4, 0}));
  EXPECT_EQ(count("SELECT count(*) FROM note_version WHERE note_id = " + std::to_string(trashed)), 0);
  EXPECT_EQ(count("SELECT count(*) FROM note_version WHERE note_id = " + std::to_string(restored)), 2);
  EXPECT_EQ(run("SELECT note_id FROM note_trash"), std::vector<std::int64_t>{recent});
  auto after = store.usage();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->trash_notes, 1);
  // The restored note's two versions now count with the library's.
  EXPECT_EQ(after->versions, 21 + 2);
}

TEST_F(HistoryStoreTest, VersionErrors) {
  build_library(1024, 3);
  HistoryStore store(*connection);
  pack_everything(store);
  const auto ids = run("SELECT id FROM note_version WHERE note_id = ?1 ORDER BY id", {note});
  // A base removed behind the store's back, and a damaged packed text.
  run("UPDATE note_version SET packed = X'44' WHERE id = ?1", {ids[0]});
  struct Case {
    std::int64_t id;
    const char* error;
  };
  // Ids of zero, below zero and past any row all give the same error.
  const Case cases[] = {
      {0, "no such version"},
      {-3, "no such version"},
      {123456, "no such version"},
      {ids[0], "a packed version is damaged (its header does not read)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto version = store.version(c.id);
    ASSERT_FALSE(version);
    EXPECT_EQ(version.error(), c.error);
  }
  // Deleted with SQL outside the store; the expected error shows that ids[1] was packed against
  // ids[2].
  run("DELETE FROM note_version WHERE id = ?1", {ids[2]});
  auto orphan = store.version(ids[1]);
  ASSERT_FALSE(orphan);
  EXPECT_EQ(orphan.error(), "a packed version's base is missing");
}

// A child process packs the library and then removes every third version,
// and is killed at random moments; after each kill every version that is
// left reads exactly as before, and only versions meant to go are gone.
TEST_F(HistoryStoreTest, AKillAtAnyMomentLosesNoVersion) {
  std::mt19937 random(5);
  std::vector<std::int64_t> notes;
  // Twenty notes of 3000 to 22000 bytes with 60 one-line saves each, enough work that a random
  // kill lands in the middle of it.
  for (int n = 0; n < 20; ++n) {
    std::string text = testing::note_text(3000 + 1000 * static_cast<std::size_t>(n), random);
    notes.push_back(add_note(text, "note " + std::to_string(n)));
    for (int i = 0; i < 60; ++i) {
      text = testing::edit_one_line(text, random);
      save(notes.back(), text);
    }
  }
  std::map<std::int64_t, std::string> expected;
  {
    HistoryStore store(*connection);
    expected = read_all(store);
  }
  std::vector<std::int64_t> to_remove;
  for (const auto& [id, text] : expected) {
    // Ids divisible by three are the ones meant to go.
    if (id % 3 == 0) to_remove.push_back(id);
  }
  // Each note's newest; remove keeps these, so the last check expects them even when their id is
  // divisible by three.
  const auto newest_ids = run("SELECT max(id) FROM note_version GROUP BY note_id");
  const std::set<std::int64_t> newest(newest_ids.begin(), newest_ids.end());
  // Closed before forking so no open handle is carried into the children; parent and child each
  // open the file themselves.
  connection.reset();

  // _exit ends the child without running the parent's test teardown; codes 2 to 5 tell which step
  // failed.
  auto child_work = [&] {
    auto opened = database::Connection::open(file);
    if (!opened) _exit(2);
    HistoryStore store(*opened.value());
    auto candidates = store.plain_versions(0);
    if (!candidates) _exit(3);
    const std::vector<std::int64_t>& ids = candidates->ids;
    for (std::size_t at = 0; at < ids.size(); at += 4) {
      if (!store.pack(std::span(ids).subspan(at, std::min<std::size_t>(4, ids.size() - at)))) _exit(4);
    }
    for (std::size_t at = 0; at < to_remove.size(); at += 4) {
      if (!store.remove(std::span(to_remove).subspan(at, std::min<std::size_t>(4, to_remove.size() - at)))) _exit(5);
    }
    _exit(0);
  };

  int kills = 0;
  for (int round = 0; round < 40; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) child_work();
    // Rounds 0 to 11 are killed within 40 ms. From round 12 the child is left to finish, and the
    // loop stops at the first one that exits 0. Every round starts over from plain_versions(0) on
    // whatever the last round left.
    const bool last = round >= 12;  // then it runs to its end
    if (!last) {
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
      kill(child, SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child can finish before the signal arrives; it then exits 0 and is not counted as killed.
    if (WIFSIGNALED(status)) ++kills;
    if (WIFEXITED(status)) {
      ASSERT_EQ(WEXITSTATUS(status), 0);
      if (last) break;
    }
    auto opened = database::Connection::open(file);
    ASSERT_TRUE(opened);
    HistoryStore store(*opened.value());
    const auto left = read_all(store);
    // Every version left reads as before, and every version not meant to go is still there.
    for (const auto& [id, text] : left) EXPECT_EQ(text, expected.at(id)) << "version " << id;
    for (const auto& [id, text] : expected) {
      if (id % 3 != 0) {
        EXPECT_EQ(left.count(id), 1u) << "version " << id;
      }
    }
  }
  // At least four kills must have landed mid-work for the rounds to mean anything.
  EXPECT_GE(kills, 4);
  auto opened = database::Connection::open(file);
  ASSERT_TRUE(opened);
  HistoryStore store(*opened.value());
  const auto left = read_all(store);
  for (const auto& [id, text] : expected) {
    if (id % 3 != 0 || newest.count(id) == 1) {
      ASSERT_EQ(left.count(id), 1u) << "version " << id;
      EXPECT_EQ(left.at(id), text);
    } else {
      EXPECT_EQ(left.count(id), 0u) << "version " << id;
    }
  }
  // At the end exactly one plain version is left per note, the newest, so twenty in all.
  EXPECT_EQ(count("SELECT count(*) FROM note_version WHERE content IS NOT NULL"), static_cast<std::int64_t>(notes.size()));
}

}  // namespace
}  // namespace lumra::history
