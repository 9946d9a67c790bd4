// The schema of "sqlite:app.db". The texts are recorded by checksum in every
// database they were applied to: changing a single byte (whitespace included)
// makes those databases refuse to load. New schema comes as a new migration
// after the last; a shipped text never changes.

#include "app/app_migrations.hpp"

namespace lumra::app {

using database::Migration;
using database::MigrationCount;
using database::MigrationKind;

// The notes a migration walks, for its progress reports.
MigrationCount notes_walked(int passes) { return {"SELECT count(*) FROM note", "notes", passes}; }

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
            )sql",
       MigrationKind::Up, notes_walked(4)},
      // The panel lists every folder's notes, oldest first, by title alone:
      // with the title in the index that read never touches the note rows.
      {4, "index_note_by_folder", R"sql(
                CREATE INDEX IF NOT EXISTS note_by_folder ON note (folder_id, date_created, title);
            )sql"},
      // Search: a trigram index of titles and contents, so any run of three
      // or more characters is found literally, punctuation included. It reads
      // the text from the note table; the triggers keep it exact in the same
      // transaction as every change, folder deletions' cascades included.
      {5, "create_note_search_index", R"sql(
                CREATE VIRTUAL TABLE note_search USING fts5 (
                    title, content,
                    content = 'note', content_rowid = 'id',
                    tokenize = 'trigram'
                );
                CREATE TRIGGER note_search_after_insert AFTER INSERT ON note BEGIN
                    INSERT INTO note_search (rowid, title, content) VALUES (new.id, new.title, new.content);
                END;
                CREATE TRIGGER note_search_after_delete AFTER DELETE ON note BEGIN
                    INSERT INTO note_search (note_search, rowid, title, content) VALUES ('delete', old.id, old.title, old.content);
                END;
                CREATE TRIGGER note_search_after_update AFTER UPDATE OF id, title, content ON note BEGIN
                    INSERT INTO note_search (note_search, rowid, title, content) VALUES ('delete', old.id, old.title, old.content);
                    INSERT INTO note_search (rowid, title, content) VALUES (new.id, new.title, new.content);
                END;
                INSERT INTO note_search (note_search) VALUES ('rebuild');
            )sql",
       MigrationKind::Up, notes_walked(1)},
      // Text typed and not yet saved, one draft per note, kept until the
      // user saves or discards it. Saving a note's content drops its draft
      // in the same statement; deleting the note takes the draft along.
      {6, "create_note_draft_table", R"sql(
                CREATE TABLE note_draft (
                    note_id INTEGER PRIMARY KEY REFERENCES note (id) ON DELETE CASCADE,
                    content TEXT NOT NULL,
                    date_modified DATETIME NOT NULL
                );
                CREATE TRIGGER note_draft_after_save AFTER UPDATE OF content ON note BEGIN
                    DELETE FROM note_draft WHERE note_id = new.id;
                END;
            )sql"},
      // Import: one INSERT into this view files every note it carries, so
      // an import is one statement and one transaction. Each note goes into
      // the folder of its name, made when missing; a note already there
      // with the same title and content is not added again. `created` is
      // seconds since the epoch (the file's date), or null for now.
      {7, "create_note_import_view", R"sql(
                CREATE VIEW note_import (folder, title, content, created) AS
                    SELECT NULL, NULL, NULL, NULL WHERE 0;
                CREATE TRIGGER note_import_insert INSTEAD OF INSERT ON note_import BEGIN
                    INSERT INTO folders (name, date_created)
                        SELECT new.folder, datetime('now')
                        WHERE NOT EXISTS (SELECT 1 FROM folders WHERE name = new.folder);
                    INSERT INTO note (title, content, date_created, folder_id)
                        SELECT new.title, new.content, coalesce(datetime(new.created, 'unixepoch'), datetime('now')), f.id
                        FROM folders AS f
                        WHERE f.name = new.folder
                          AND NOT EXISTS (SELECT 1 FROM note AS n
                                          WHERE n.folder_id = f.id AND n.title = new.title AND n.content = new.content);
                END;
            )sql"},
      // Folders nest: a nested folder's name is its path ("a/b/c"), so the
      // unique name stays a unique name, and `parent_id` (there from the
      // first migration) links it to its parent. A note keeps the extension
      // of the file it was imported from (".MD", ".markdown"), so an export
      // gives the file back under its own name; null means ".md". The two
      // indexes serve the import's duplicate check and the tree's cascades.
      {8, "nest_folders_and_keep_file_extensions", R"sql(
                ALTER TABLE note ADD COLUMN file_extension TEXT;
                CREATE INDEX note_by_title ON note (folder_id, title);
                CREATE INDEX folder_by_parent ON folders (parent_id);
            )sql"},
      // A whole-library import indexes its notes for search in one statement
      // at the end of its transaction, which is several times cheaper than a
      // trigger per note. While its transaction holds a row in
      // note_search_deferred (written by the import alone, and deleted before
      // it commits), new notes skip the insert trigger; every other road
      // (a save, a plain sqlite3 shell) sees the table empty.
      {9, "defer_search_indexing_of_imports", R"sql(
                CREATE TABLE note_search_deferred (id INTEGER PRIMARY KEY);
                DROP TRIGGER note_search_after_insert;
                CREATE TRIGGER note_search_after_insert AFTER INSERT ON note
                WHEN NOT EXISTS (SELECT 1 FROM note_search_deferred) BEGIN
                    INSERT INTO note_search (rowid, title, content) VALUES (new.id, new.title, new.content);
                END;
            )sql"},
      // The panel lists every note at start from note_by_folder alone. The
      // extension is not in that index, and reading it from the rows would
      // visit the whole table; the few notes that have one are read from
      // this small index beside the list.
      {10, "index_notes_with_file_extensions", R"sql(
                CREATE INDEX note_with_file_extension ON note (file_extension) WHERE file_extension IS NOT NULL;
            )sql"},
      // Every version kept. Whenever a note's title or content changes, or
      // the note is deleted, the text it had goes into note_version in the
      // same statement, by trigger, so no writer can forget it and no crash
      // splits the two. The note's current text stays in note alone; its
      // older ones are here, newest last. `change_reason` says what made the
      // note's current text (null: saved by the user; 'created', 'imported',
      // 'restored', 'changed outside', 'merged'): it becomes the version's
      // `reason` when replaced. A writer with a reason sets it with the text
      // and adds one to `change_count`; a write that does neither (the
      // editor's save, a plain shell) is a save, and a save of new content
      // sets the reason back to null. `replaced_by` says what replaced the
      // version ('saved', 'renamed' for a title alone, 'deleted', or the
      // writer's reason). A version's text became current when the version
      // before it was replaced, or when the note was created.
      //
      // `content` holds a version's text until the history's background
      // work packs it into `packed` (then `content` is null); the newest
      // version of every note always keeps its plain `content`, so a note in
      // the Trash can be restored with plain SQL.
      //
      // Deleting a note, by any road (a folder's deletion deletes its notes
      // first, while the folder's path can still be read), moves it to the
      // Trash: its last text is its newest version, an unsaved draft becomes
      // a version of its own just before it, and note_trash keeps what restoring
      // needs, under the note's own id. Deleting a Trash entry deletes the
      // note's versions unless the note is back in the library (a restore
      // inserts the note before it deletes the entry).
      //
      // history_setting holds the user's choices for how long versions and
      // Trash entries are kept ('keep_all_days', 'trash_days'); a missing
      // row means the default.
      {11, "keep_note_versions_and_trash", R"sql(
                ALTER TABLE note ADD COLUMN change_reason TEXT;
                ALTER TABLE note ADD COLUMN change_count INTEGER NOT NULL DEFAULT 0;
                CREATE TABLE note_version (
                    id INTEGER PRIMARY KEY AUTOINCREMENT,
                    note_id INTEGER NOT NULL,
                    title TEXT NOT NULL,
                    content TEXT,
                    packed BLOB,
                    size INTEGER NOT NULL,
                    reason TEXT NOT NULL,
                    replaced_by TEXT NOT NULL,
                    date_replaced DATETIME NOT NULL
                );
                CREATE INDEX note_version_by_note ON note_version (note_id, id);
                CREATE TABLE note_trash (
                    note_id INTEGER PRIMARY KEY,
                    title TEXT NOT NULL,
                    folder_id INTEGER,
                    folder_name TEXT NOT NULL,
                    date_created DATETIME NOT NULL,
                    file_extension TEXT,
                    date_deleted DATETIME NOT NULL
                );
                CREATE INDEX note_trash_by_date ON note_trash (date_deleted);
                CREATE TABLE history_setting (name TEXT PRIMARY KEY, value INTEGER NOT NULL);
                CREATE TRIGGER note_version_after_update AFTER UPDATE OF title, content ON note
                WHEN old.title IS NOT new.title OR old.content IS NOT new.content BEGIN
                    INSERT INTO note_version (note_id, title, content, size, reason, replaced_by, date_replaced)
                    VALUES (old.id, old.title, old.content, length(CAST(old.content AS BLOB)),
                            coalesce(old.change_reason, 'saved'),
                            CASE WHEN new.change_count IS NOT old.change_count OR new.change_reason IS NOT old.change_reason
                                 THEN coalesce(new.change_reason, 'saved')
                                 WHEN old.content IS new.content THEN 'renamed'
                                 ELSE 'saved' END,
                            datetime('now'));
                    UPDATE note SET change_reason = NULL
                    WHERE id = new.id AND new.change_reason IS NOT NULL AND new.change_reason IS old.change_reason
                      AND new.change_count IS old.change_count AND old.content IS NOT new.content;
                END;
                CREATE TRIGGER note_version_before_delete BEFORE DELETE ON note BEGIN
                    INSERT INTO note_version (note_id, title, content, size, reason, replaced_by, date_replaced)
                    SELECT old.id, old.title, d.content, length(CAST(d.content AS BLOB)), 'draft', 'deleted', datetime('now')
                    FROM note_draft AS d WHERE d.note_id = old.id AND d.content IS NOT old.content;
                    INSERT INTO note_version (note_id, title, content, size, reason, replaced_by, date_replaced)
                    SELECT old.id, old.title, old.content, length(CAST(old.content AS BLOB)),
                           coalesce(old.change_reason, 'saved'), 'deleted', datetime('now');
                    INSERT OR REPLACE INTO note_trash (note_id, title, folder_id, folder_name, date_created, file_extension, date_deleted)
                    SELECT old.id, old.title, old.folder_id, coalesce((SELECT name FROM folders WHERE id = old.folder_id), ''),
                           old.date_created, old.file_extension, datetime('now');
                END;
                CREATE TRIGGER folder_notes_to_trash BEFORE DELETE ON folders BEGIN
                    DELETE FROM note WHERE folder_id = old.id;
                END;
                CREATE TRIGGER note_trash_after_delete AFTER DELETE ON note_trash
                WHEN NOT EXISTS (SELECT 1 FROM note WHERE id = old.note_id) BEGIN
                    DELETE FROM note_version WHERE note_id = old.note_id;
                END;
            )sql"},
      // The sync folder. Every note has a global id that travels in its
      // file (note_uid, given by trigger to every new note, kept while the
      // note is in the Trash, gone with the Trash entry), so a note renamed
      // or moved on another machine stays the same note. sync_setting holds
      // the chosen folder (one row, none while syncing is off); while it is
      // there, every change to a note or a folder's name queues the notes to
      // write out in sync_outbox, by trigger, whoever made it; a new row per
      // change (its seq), so the writer clears only what it wrote. sync_file
      // is what the folder held when last synced: each note's file, its stat
      // data, hash, and the text both sides then had (the base of a
      // three-way merge). sync_conflict marks the notes whose two texts
      // could not be merged, with the other text.
      {12, "sync_folder_with_note_ids", R"sql(
                CREATE TABLE note_uid (note_id INTEGER PRIMARY KEY, uid TEXT NOT NULL UNIQUE);
                INSERT INTO note_uid (note_id, uid) SELECT id, lower(hex(randomblob(16))) FROM note;
                INSERT OR IGNORE INTO note_uid (note_id, uid) SELECT note_id, lower(hex(randomblob(16))) FROM note_trash;
                CREATE TRIGGER note_uid_after_insert AFTER INSERT ON note BEGIN
                    INSERT OR IGNORE INTO note_uid (note_id, uid) VALUES (new.id, lower(hex(randomblob(16))));
                END;
                CREATE TRIGGER note_uid_after_trash_delete AFTER DELETE ON note_trash
                WHEN NOT EXISTS (SELECT 1 FROM note WHERE id = old.note_id) BEGIN
                    DELETE FROM note_uid WHERE note_id = old.note_id;
                END;
                CREATE TABLE sync_setting (
                    id INTEGER PRIMARY KEY CHECK (id = 1),
                    folder TEXT NOT NULL,
                    paused INTEGER NOT NULL DEFAULT 0,
                    last_out DATETIME,
                    last_in DATETIME
                );
                CREATE TABLE sync_outbox (seq INTEGER PRIMARY KEY AUTOINCREMENT, note_id INTEGER NOT NULL UNIQUE);
                CREATE TABLE sync_file (
                    note_id INTEGER PRIMARY KEY,
                    path TEXT NOT NULL UNIQUE,
                    size INTEGER NOT NULL,
                    mtime_ns INTEGER NOT NULL,
                    inode INTEGER NOT NULL,
                    hash TEXT NOT NULL,
                    base TEXT
                );
                CREATE TABLE sync_conflict (
                    note_id INTEGER PRIMARY KEY,
                    theirs TEXT NOT NULL,
                    label TEXT NOT NULL,
                    copy_path TEXT,
                    date_found DATETIME NOT NULL
                );
                CREATE TRIGGER sync_out_after_note_insert AFTER INSERT ON note
                WHEN EXISTS (SELECT 1 FROM sync_setting) BEGIN
                    INSERT OR REPLACE INTO sync_outbox (note_id) VALUES (new.id);
                END;
                CREATE TRIGGER sync_out_after_note_update AFTER UPDATE OF title, content, folder_id, file_extension ON note
                WHEN EXISTS (SELECT 1 FROM sync_setting) BEGIN
                    INSERT OR REPLACE INTO sync_outbox (note_id) VALUES (new.id);
                END;
                CREATE TRIGGER sync_out_after_note_delete AFTER DELETE ON note
                WHEN EXISTS (SELECT 1 FROM sync_setting) BEGIN
                    INSERT OR REPLACE INTO sync_outbox (note_id) VALUES (old.id);
                END;
                CREATE TRIGGER sync_out_after_folder_update AFTER UPDATE OF name, parent_id ON folders
                WHEN EXISTS (SELECT 1 FROM sync_setting) BEGIN
                    INSERT OR REPLACE INTO sync_outbox (note_id) SELECT id FROM note WHERE folder_id = new.id;
                END;
            )sql"},
  };
}

}  // namespace lumra::app
