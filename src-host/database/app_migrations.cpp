// The schema of "sqlite:app.db". The texts are recorded by checksum in every
// database they were applied to: changing a single byte (whitespace included)
// makes those databases refuse to load.

#include "database/service.hpp"

namespace lumra::database {

std::vector<Migration> app_migrations() {
  return {
      {1, "create_folders_table", R"sql(
                CREATE TABLE IF NOT EXISTS folders (
                    id INTEGER PRIMARY KEY AUTOINCREMENT,
                    name TEXT UNIQUE,
                    date_created DATETIME NOT NULL,
                    parent_id INTEGER,
                    FOREIGN KEY(parent_id) REFERENCES folders(id) ON DELETE CASCADE
                );
            )sql"},
      {2, "create_note_table", R"sql(
                CREATE TABLE IF NOT EXISTS note (
                    id INTEGER PRIMARY KEY AUTOINCREMENT,
                    content TEXT NOT NULL,
                    date_created DATETIME NOT NULL,
                    folder_id INTEGER NOT NULL,
                    FOREIGN KEY(folder_id) REFERENCES folders(id) ON DELETE CASCADE
                );
            )sql"},
      {3, "add_title_to_note_table", R"sql(
                ALTER TABLE note ADD COLUMN title TEXT NOT NULL DEFAULT 'Untitled Note';
                UPDATE note SET title = substr(content, 1, instr(content, char(10)) - 1);
                UPDATE note SET title = replace(title, '#', '') WHERE title LIKE '#%';
                UPDATE note SET title = trim(title);
                UPDATE note SET title = 'Untitled Note' WHERE title IS NULL OR title = '';
            )sql"},
  };
}

}  // namespace lumra::database
