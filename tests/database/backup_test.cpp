#include "database/backup.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <vector>

#include "app/app_migrations.hpp"
#include "database/migrations.hpp"
#include "fixtures.hpp"

namespace lumra::database {
namespace {

using testing::ConnectionFixture;
using testing::RawDatabase;

// Takes the first count app migrations: resize drops the later ones.
std::vector<Migration> first(std::size_t count) {
  auto migrations = app::app_migrations();
  migrations.resize(count);
  return migrations;
}

class BackupTest : public ConnectionFixture {
 protected:
  std::filesystem::path backups() const { return folder.path() / "backups"; }
  // The error_code overload turns a missing folder into an empty list instead of an exception.
  // Sorting makes comparisons independent of directory order.
  std::vector<std::string> copies() const {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(backups(), ignored)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(BackupTest, ADatabaseWithDataIsCopiedOnceBeforeItsPendingMigrations) {
  // With umask 022, default modes would be 0755 and 0644. Seeing 0700 and 0600 therefore shows the
  // backup code sets them itself.
  const mode_t previous = ::umask(022);
  ASSERT_TRUE(apply_migrations(*connection, first(5)));
  ASSERT_TRUE(connection->exec("INSERT INTO folders (name, date_created) VALUES ('Work', '2024-01-01');"
                               "INSERT INTO note (title, content, date_created, folder_id) VALUES ('Plan', 'kept', '2024-01-01', 1)"));
  // Version 5 is applied and the data is in place, so 6 is the first pending migration. The copy
  // is named before-6 and holds version 5.
  ASSERT_TRUE(apply_migrations(*connection, app::app_migrations()));
  ::umask(previous);
  ASSERT_EQ(copies(), std::vector<std::string>{"test.db.before-6"});
  // The copies hold the notes too: the user's alone.
  struct stat info{};
  ASSERT_EQ(::stat(backups().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  ASSERT_EQ(::stat((backups() / "test.db.before-6").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  RawDatabase copy(backups() / "test.db.before-6", SQLITE_OPEN_READONLY);
  EXPECT_EQ(copy.text("SELECT content FROM note"), "kept");
  EXPECT_EQ(copy.text("SELECT max(version) FROM _lumra_migrations"), "5");
  EXPECT_EQ(copy.text("PRAGMA integrity_check"), "ok");

  // Nothing left to migrate: no new copy.
  ASSERT_TRUE(apply_migrations(*connection, app::app_migrations()));
  EXPECT_EQ(copies(), std::vector<std::string>{"test.db.before-6"});
}

TEST_F(BackupTest, ANewDatabaseIsNotCopied) {
  ASSERT_TRUE(apply_migrations(*connection, app::app_migrations()));
  EXPECT_FALSE(std::filesystem::exists(backups()));
}

// Traced: first(3) on the fresh file writes no copy. first(4) then has 4 pending and writes
// before-4. Of before-1, before-2, before-4 and before-10, the lowest version, 1, is dropped. The
// order is numeric, not by name, since by name before-10 sorts first. The other file's copy and
// notes.txt are left alone.
TEST_F(BackupTest, KeepsTheNewestThreeCopiesOfTheFile) {
  std::filesystem::create_directories(backups());
  for (const char* name : {"test.db.before-1", "test.db.before-2", "test.db.before-10", "other.db.before-1", "notes.txt"}) {
    std::ofstream(backups() / name) << "old";
  }
  ASSERT_TRUE(apply_migrations(*connection, first(3)));
  ASSERT_TRUE(apply_migrations(*connection, first(4)));
  EXPECT_EQ(copies(), (std::vector<std::string>{"notes.txt", "other.db.before-1", "test.db.before-10", "test.db.before-2",
                                                "test.db.before-4"}));
}

TEST_F(BackupTest, NoMigrationRunsWhenTheCopyCannotBeWritten) {
  ASSERT_TRUE(apply_migrations(*connection, first(3)));
  // A regular file at the folder's path blocks its creation, so the copy fails.
  std::ofstream(backups()) << "a file where the folder would be";
  const auto refused = apply_migrations(*connection, app::app_migrations());
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("the database was not migrated: its copy before the migration could not be written"))
      << refused.error();
  // The refusal leaves the recorded version at 3.
  EXPECT_EQ(text("SELECT max(version) FROM _lumra_migrations"), "3");
}

}  // namespace
}  // namespace lumra::database
