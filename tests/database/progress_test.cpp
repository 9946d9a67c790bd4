#include "database/progress.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "app/app_migrations.hpp"
#include "database/connection.hpp"
#include "database/errors.hpp"
#include "database/migrations.hpp"
#include "fixtures.hpp"

namespace lumra::database {
namespace {

using app::app_migrations;

constexpr int kNotes = 3000;

std::vector<Migration> first(std::size_t count) {
  auto migrations = app_migrations();
  migrations.resize(count);
  return migrations;
}

// A library as an older version left it: the first `version` migrations and
// kNotes notes in 30 folders, each note with a word of its own.
class MigrationProgressTest : public testing::ConnectionFixture {
 protected:
  void make_library(std::size_t version) {
    ASSERT_TRUE(apply_migrations(*connection, first(version)));
    testing::RawDatabase raw(file);
    ASSERT_TRUE(raw.exec(
        "BEGIN;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30) "
        "INSERT INTO folders (name, date_created) SELECT 'Folder ' || i, '2024-05-01 09:00:00' FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(kNotes) +
        ") INSERT INTO note (content, date_created, folder_id) "
        "SELECT '# Note ' || i || char(10) || 'word' || i || 'x ' || printf('%.*c', 400, 'z'), "
        "'2024-05-01 09:00:00', i % 30 + 1 FROM n;"
        "COMMIT;"));
  }

  // Applies every migration, keeping each report; `stop_when` may set the
  // stop from inside a report.
  Result<void> migrate(const std::function<bool(const WorkProgress&)>& stop_when = nullptr) {
    MigrationWatch watch;
    watch.subject = "sqlite:test.db";
    watch.interval = std::chrono::milliseconds(0);
    watch.stop = &stop;
    watch.progress = [&](const WorkProgress& progress) {
      reports.push_back(progress);
      if (stop_when && stop_when(progress)) stop = true;
    };
    return apply_migrations(*connection, app_migrations(), watch);
  }

  std::vector<WorkProgress> of_step(const std::string& step) const {
    std::vector<WorkProgress> found;
    for (const WorkProgress& progress : reports) {
      if (progress.step == step) found.push_back(progress);
    }
    return found;
  }

  std::atomic<bool> stop = false;
  std::vector<WorkProgress> reports;
};

// The steps of a library made before titles or before search: the copy,
// then each migration in turn; the ones walking every note count them, up
// to the number of notes, and the count follows the walk rather than
// jumping to the end.
TEST_F(MigrationProgressTest, CountedMigrationsReportNotesWalkedUpToTheirNumber) {
  struct Case {
    std::size_t version;  // the library's
    std::vector<std::string> counted;
  };
  const std::vector<Case> cases = {
      {3, {"create_note_search_index"}},
      {2, {"add_title_to_note_table", "create_note_search_index"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("from version " + std::to_string(c.version));
    file = folder.path() / ("v" + std::to_string(c.version) + ".db");
    ASSERT_TRUE(connection = testing::fresh_connection(file));
    reports.clear();
    make_library(c.version);

    ASSERT_TRUE(migrate());

    const int steps = static_cast<int>(app_migrations().size() - c.version) + 1;
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front().step, "copy before migration");
    int step_number = 0;
    for (const WorkProgress& progress : reports) {
      EXPECT_EQ(progress.work, kMigrationWork);
      EXPECT_EQ(progress.subject, "sqlite:test.db");
      EXPECT_EQ(progress.steps, steps);
      EXPECT_GE(progress.step_number, step_number);
      step_number = progress.step_number;
    }
    EXPECT_EQ(step_number, steps);

    for (const std::string& step : c.counted) {
      SCOPED_TRACE(step);
      const auto counted = of_step(step);
      ASSERT_GE(counted.size(), 3U);
      std::int64_t done = 0;
      std::int64_t highest_before_end = 0;
      for (std::size_t i = 0; i < counted.size(); ++i) {
        EXPECT_EQ(counted[i].total, kNotes);
        EXPECT_EQ(counted[i].unit, "notes");
        EXPECT_GE(counted[i].done, done);
        done = counted[i].done;
        if (i + 1 < counted.size()) highest_before_end = done;
      }
      EXPECT_EQ(counted.front().done, 0);
      EXPECT_EQ(counted.back().done, kNotes);
      EXPECT_GT(highest_before_end, kNotes * 9 / 10);
    }
    // Uncounted steps say only that they start.
    for (const std::string step : {"index_note_by_folder", "create_note_draft_table"}) {
      const auto uncounted = of_step(step);
      ASSERT_EQ(uncounted.size(), 1U) << step;
      EXPECT_EQ(uncounted.front().total, 0);
    }

    // Nothing left to run reports nothing.
    reports.clear();
    ASSERT_TRUE(migrate());
    EXPECT_TRUE(reports.empty());
  }
}

// Closing the application half-way through the search index: the migration
// rolls back, the ones before it stay, no later one starts, and the next run
// builds the index whole.
TEST_F(MigrationProgressTest, StoppedMigrationRollsBackAndRunsAgainNextTime) {
  make_library(3);
  const std::string notes_before = text("SELECT group_concat(id || ':' || title || ':' || content, '|') FROM note");

  const auto stopped = migrate([](const WorkProgress& progress) {
    return progress.step == "create_note_search_index" && progress.done >= kNotes / 2;
  });

  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), migration_failed(5, "stopped: the application is closing"));
  EXPECT_EQ(of_step("create_note_draft_table").size(), 0U);
  EXPECT_EQ(text("SELECT group_concat(version || ':' || success, ' ') FROM _lumra_migrations"), "1:1 2:1 3:1 4:1");
  EXPECT_EQ(text("SELECT count(*) FROM sqlite_schema WHERE name LIKE 'note_search%'"), "0");
  EXPECT_EQ(text("SELECT group_concat(id || ':' || title || ':' || content, '|') FROM note"), notes_before);
  EXPECT_EQ(text("PRAGMA integrity_check"), "ok");

  stop = false;
  reports.clear();
  ASSERT_TRUE(migrate());
  EXPECT_EQ(text("SELECT count(*) FROM _lumra_migrations WHERE success"), std::to_string(app_migrations().size()));
  EXPECT_TRUE(connection->exec("INSERT INTO note_search (note_search, rank) VALUES ('integrity-check', 1)"));
  EXPECT_EQ(text("SELECT group_concat(rowid) FROM note_search WHERE note_search MATCH '\"word1234x\"'"), "1234");
  EXPECT_EQ(text("SELECT count(*) FROM note_search WHERE note_search MATCH '\"zzz\"'"), std::to_string(kNotes));
}

// A stop asked for before a run starts changes nothing.
TEST_F(MigrationProgressTest, StopBeforeTheRunChangesNothing) {
  make_library(3);
  stop = true;
  const auto stopped = migrate();
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), migration_failed(4, "stopped: the application is closing"));
  EXPECT_EQ(text("SELECT group_concat(version, ' ') FROM _lumra_migrations"), "1 2 3");
}

}  // namespace
}  // namespace lumra::database
