import { memo, useCallback, useMemo, useState } from "react";
import type { Folder } from "../data/records";
import { NoteHistory } from "../history";
import { ConflictBar, ConflictView } from "../sync";
import { TrashLink } from "../trash";
import { NoteEditor } from "./editor";
import { FolderMenu, useFolderMenu } from "./folder-menu";
import { HomeDialog } from "./home-dialogs";
import { LibraryUpdateLine } from "./library-update-line";
import { useHomeSearch } from "./home-search";
import { FolderColumn, FolderList, PanelToggleButton, visibleTree } from "./panel";
import { NoteLinksContext } from "./preview";
import { useDrafts } from "./use-drafts";
import { useFolderListActions } from "./use-folder-list-actions";
import { useHomeDialogs } from "./use-home-dialogs";
import { useLibrary } from "./use-library";
import { useNoteActions } from "./use-note-actions";
import { useNoteHistory } from "./use-note-history";
import { useNoteLinks } from "./use-note-links";
import { useSelection } from "./use-selection";
import { useShortcuts } from "./use-shortcuts";
import { useSyncFollow } from "./use-sync-follow";

// Drawn again only when its own inputs change, not at each key stroke in
// the search field or a dialog.
const Editor = memo(NoteEditor);

// The home screen: the folder column with its search, the open note, and
// the dialogs. It owns the in-memory copy of the user's folders and notes
// while it is shown; everything is read again each time it is entered.
export function HomeScreen() {
  const library = useLibrary();
  const { folderList, notesByFolder, expandedFolders, dbHandle, isLoading } = library;
  const { drafts, draftNotKept, savedCount, onSaveNote, dropSavedDraft } = useDrafts(library);
  const selection = useSelection(library, dropSavedDraft);
  const { activeNote, menuNote, openNote, closeNote } = selection;
  const dialogs = useHomeDialogs();
  const folderMenu = useFolderMenu();
  const [isPanelOpen, setIsPanelOpen] = useState(false);
  const closePanel = useCallback(() => setIsPanelOpen(false), []);
  const actions = useNoteActions(library, selection, dialogs, closePanel);
  const [draggedFolder, setDraggedFolder] = useState<Folder | null>(null);
  const folderListActions = useFolderListActions({ library, selection, dialogs, folderMenu, actions, setDraggedFolder });
  const search = useHomeSearch({ dbHandle, folderList, notesByFolder, savedCount, openNote });
  const noteLinks = useNoteLinks(folderList, notesByFolder, activeNote, openNote);
  const history = useNoteHistory(library, selection);
  const sync = useSyncFollow(library, selection);
  const { newNoteRef } = actions;
  const onNewNoteFromEditor = useCallback(() => void newNoteRef.current(), [newNoteRef]);

  useShortcuts(
    {
      k: () => {
        setIsPanelOpen(true);
        search.focus();
      },
      p: () => dialogs.open({ kind: "switcher", focusBefore: document.activeElement }),
      n: () => dialogs.open({ kind: "new-folder", parent: null }),
      "shift+n": () => void actions.newNote(),
      "shift+h": () => activeNote && history.toggle(),
    },
    dialogs.dialog.kind === "none",
  );

  const { openFolderMenu } = folderMenu;
  const folderAtMenu = openFolderMenu === null ? undefined : folderList[openFolderMenu];
  const treeRows = useMemo(() => visibleTree(folderList, expandedFolders), [folderList, expandedFolders]);
  // The menu stands by the folder's place among the folders shown.
  const menuRow = useMemo(() => (folderAtMenu ? treeRows.findIndex((row) => row.folder.id === folderAtMenu.id) : -1), [treeRows, folderAtMenu]);

  return (
    <div className="ml-20 flex h-screen bg-(--background) text-(--on-background)">
      {isLoading && library.libraryUpdate && <LibraryUpdateLine progress={library.libraryUpdate} />}
      <PanelToggleButton isPanelOpen={isPanelOpen} onToggle={() => setIsPanelOpen((open) => !open)} />

      <FolderColumn
        isPanelOpen={isPanelOpen}
        isLoading={isLoading}
        onAddFolder={() => dialogs.open({ kind: "new-folder", parent: null })}
        onNewNote={dbHandle ? () => void actions.newNote() : undefined}
        topLevelDrop={
          draggedFolder && draggedFolder.parent_id != null
            ? () => {
                setDraggedFolder(null);
                void actions.moveTo({ kind: "folder", folder: draggedFolder }, null);
              }
            : undefined
        }
        search={search.field}
        results={search.results}
        footer={<TrashLink handle={dbHandle} />}
      >
        <FolderList
          folders={folderList}
          rows={treeRows}
          notesLoaded={library.notesLoaded}
          notesByFolder={notesByFolder}
          expandedFolders={expandedFolders}
          activeNoteId={activeNote?.id}
          menuNoteId={menuNote?.id}
          draftIds={library.draftIds}
          conflictIds={sync.conflictIds}
          openFolderMenu={openFolderMenu}
          actions={folderListActions}
          folderMenu={folderAtMenu && <FolderMenu menu={folderMenu} folder={folderAtMenu} row={menuRow} open={dialogs.open} />}
          hidden={search.searching}
        />
      </FolderColumn>

      <section className="relative ml-56 flex flex-1 flex-col overflow-x-hidden bg-(--surface) md:ml-72">
        {sync.isConflicted && !history.isOpen && !sync.isComparing && <ConflictBar onCompare={sync.compare} />}
        {/* Under the history while it is shown: out of reach of Tab and clicks. */}
        <NoteLinksContext value={noteLinks}>
          <div inert={history.isOpen || sync.isComparing} className="min-h-0 flex-1">
            <Editor
              activeNote={activeNote}
              onSaveNote={onSaveNote}
              onCloseNote={closeNote}
              onNewNote={dbHandle ? onNewNoteFromEditor : undefined}
              startEditing={selection.startEditing}
              drafts={drafts}
              draftNotKept={draftNotKept !== null && draftNotKept === activeNote?.id}
              reveal={selection.reveal}
              onShowHistory={history.open}
            />
          </div>
        </NoteLinksContext>
        {history.isOpen && activeNote && (
          <NoteHistory
            key={activeNote.id}
            handle={dbHandle}
            noteId={activeNote.id}
            noteTitle={activeNote.title}
            hasDraft={library.draftIds.has(activeNote.id)}
            onClose={history.close}
            onRestored={history.onRestored}
          />
        )}
        {sync.isComparing && activeNote && (
          <ConflictView key={activeNote.id} noteId={activeNote.id} noteTitle={activeNote.title} onClose={sync.closeCompare} onResolved={sync.onResolved} />
        )}
      </section>

      <HomeDialog dialogs={dialogs} library={library} selection={selection} folderMenu={folderMenu} moveTo={actions.moveTo} />
    </div>
  );
}
