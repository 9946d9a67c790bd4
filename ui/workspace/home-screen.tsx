import { memo, useCallback, useEffect, useId, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { DatabaseHandle } from "../data/database-handle";
import { discardDraft, flushDrafts, keepDraft } from "../data/note-drafts";
import { matchedTerms, type SearchHit } from "../data/note-search";
import { descendantIds, folderPathParts, foldersById } from "../data/folder-paths";
import {
  createFolder,
  createNote,
  createUntitledNote,
  deleteFolder,
  deleteNote,
  loadAll,
  moveFolder,
  moveNote,
  nestedLeafProblem,
  readNote,
  Refusal,
  renameNote,
  saveNoteContent,
} from "../data/note-store";
import type { ExpandedFolders, Folder, Note, NoteSummary, NotesByFolder } from "../data/records";
import type { WorkProgress } from "../data/work-progress";
import { ConfirmDialog } from "./dialogs/confirm-dialog";
import { MoveToDialog } from "./dialogs/move-to-dialog";
import { TextFieldDialog } from "./dialogs/text-field-dialog";
import { NoteEditor, type DraftStore } from "./editor/note-editor";
import { loadSourceEditor } from "./editor/source/source-editor";
import { readTypedKey } from "./editor/source/typed-key";
import { LibraryUpdateLine } from "./library-update-line";
import { FolderColumn } from "./panel/folder-column";
import { FolderList, type FolderListActions } from "./panel/folder-list";
import { visibleTree } from "./panel/folder-tree";
import { OptionsMenu } from "./panel/options-menu";
import { PanelToggleButton } from "./panel/panel-toggle-button";
import { linkLibrary, resolveNoteLink, type LinkLibrary } from "./preview/note-links";
import { NoteLinksContext, type NoteLinks } from "./preview/note-links-context";
import { QuickSwitcher } from "./search/quick-switcher";
import { SearchField } from "./search/search-field";
import { SearchResults } from "./search/search-results";
import { useNoteSearch } from "./search/use-note-search";
import { useOptionKeys } from "./search/use-option-keys";
import { useShortcuts } from "./use-shortcuts";

// The folder menu sits at a fixed offset per position, whatever the folders
// above it show.
const folderMenuTop = (position: number) => position * 40 + 56;

const noHits: SearchHit[] = [];
const noIds: ReadonlySet<number> = new Set();
const noDrafts: ReadonlySet<number> = new Set();

// What the Move-to dialog moves.
type MoveSubject = { kind: "note"; note: NoteSummary } | { kind: "folder"; folder: Folder };

const withId = (ids: ReadonlySet<number>, id: number) => (ids.has(id) ? ids : new Set(ids).add(id));
const withoutId = (ids: ReadonlySet<number>, id: number) => {
  if (!ids.has(id)) return ids;
  const rest = new Set(ids);
  rest.delete(id);
  return rest;
};

// Drawn again only when its own inputs change, not at each key stroke in
// the search field or a dialog.
const Editor = memo(NoteEditor);

// The home screen owns the in-memory copy of the user's folders and notes
// while it is shown; everything is read again each time it is entered.
export function HomeScreen() {
  const { t } = useTranslation();
  const [folderList, setFolderList] = useState<Folder[]>([]);
  const [notesByFolder, setNotesByFolder] = useState<NotesByFolder>({});
  const [activeNote, setActiveNote] = useState<Note | null>(null);
  const [expandedFolders, setExpandedFolders] = useState<ExpandedFolders>({});
  const [dbHandle, setDbHandle] = useState<DatabaseHandle | null>(null);
  const [openFolderMenu, setOpenFolderMenu] = useState<number | null>(null);
  const [menuNote, setMenuNote] = useState<NoteSummary | null>(null);
  const [isPanelOpen, setIsPanelOpen] = useState(false);
  const [showFolderDialog, setShowFolderDialog] = useState(false);
  const [newFolderName, setNewFolderName] = useState("");
  const [showNoteDialog, setShowNoteDialog] = useState(false);
  const [newNoteTitle, setNewNoteTitle] = useState("");
  const [targetFolderId, setTargetFolderId] = useState<number | null>(null);
  const [showRenameNoteDialog, setShowRenameNoteDialog] = useState(false);
  const [renameTitle, setRenameTitle] = useState("");
  const [showDeleteFolderConfirm, setShowDeleteFolderConfirm] = useState(false);
  const [folderToDelete, setFolderToDelete] = useState<number | null>(null);
  const [showDeleteNoteConfirm, setShowDeleteNoteConfirm] = useState(false);
  const [deleteNoteFailure, setDeleteNoteFailure] = useState("");
  const [errorMessage, setErrorMessage] = useState("");
  const [isLoading, setIsLoading] = useState(true);
  // The migrations' progress while the first load waits for them.
  const [libraryUpdate, setLibraryUpdate] = useState<WorkProgress | null>(null);
  // The folder the create-folder dialog makes a folder in; none at the top.
  const [newFolderParent, setNewFolderParent] = useState<Folder | null>(null);
  const [moveSubject, setMoveSubject] = useState<MoveSubject | null>(null);
  const [moveError, setMoveError] = useState("");
  const [draggedFolder, setDraggedFolder] = useState<Folder | null>(null);
  // The folder a new note goes to when no note is open: the one last
  // opened, closed or picked in the panel.
  const lastFolderId = useRef<number | null>(null);
  // Counts the notes opened to be typed into at once.
  const [startEditing, setStartEditing] = useState(0);
  const [showSwitcher, setShowSwitcher] = useState(false);
  const [savedCount, setSavedCount] = useState(0);
  // Notes holding unsaved text, and the one whose text could not be kept.
  const [draftIds, setDraftIds] = useState(noDrafts);
  const [draftNotKept, setDraftNotKept] = useState<number | null>(null);
  // The search whose result was opened last, for the editor to open at.
  const [reveal, setReveal] = useState<{ noteId: number; terms: readonly string[] } | null>(null);
  const menuElements = useRef(new Map<number, HTMLElement>());
  const searchField = useRef<HTMLInputElement>(null);
  const focusBeforeSwitcher = useRef<Element | null>(null);
  const isShown = useRef(true);

  useEffect(() => {
    isShown.current = true;
    let shown = true;
    const whileShown =
      <T,>(set: (value: T) => void) =>
      (value: T) => {
        if (shown) set(value);
      };
    void loadAll({
      setFolderList: whileShown(setFolderList),
      setNotesByFolder: whileShown(setNotesByFolder),
      setHandle: whileShown(setDbHandle),
      setDraftIds: whileShown(setDraftIds),
      onProgress: whileShown(setLibraryUpdate),
    }).then((handle) => {
      console.info(handle);
      if (shown) setIsLoading(false);
    });
    // Typed text waiting for its delay is written when the page is hidden
    // or closed, and when the home screen is left.
    const hidden = () => void flushDrafts();
    window.addEventListener("pagehide", hidden);
    document.addEventListener("visibilitychange", hidden);
    // The source editor's code, fetched while the user picks a note.
    void loadSourceEditor();
    return () => {
      shown = false;
      isShown.current = false;
      window.removeEventListener("pagehide", hidden);
      document.removeEventListener("visibilitychange", hidden);
      void flushDrafts();
    };
  }, []);

  // Opening reads the note's text; of several notes opened quickly, the
  // last one opened wins. A search's terms open it at their first match.
  const openings = useRef(0);
  const openNote = useCallback(
    async (noteId: number, toType = false, terms?: readonly string[]) => {
      const ticket = ++openings.current;
      void flushDrafts();
      try {
        const note = await readNote(dbHandle, noteId);
        // Typing that came back to the saved text leaves nothing unsaved.
        if (note && note.draft != null && note.draft === note.content) {
          setDraftIds((ids) => withoutId(ids, noteId));
          discardDraft(dbHandle, noteId).catch((error) => console.error("Failed to discard the draft:", error));
        }
        if (note && openings.current === ticket && isShown.current) {
          // A key typed into the open note meanwhile belongs to it.
          readTypedKey();
          setActiveNote(note);
          setReveal(terms?.length ? { noteId, terms } : null);
          if (toType) setStartEditing((count) => count + 1);
        }
      } catch {
        if (openings.current === ticket && isShown.current) window.alert(t("panel.openNoteFailed"));
      }
    },
    [dbHandle, t],
  );
  const openNoteRef = useRef(openNote);
  useEffect(() => {
    openNoteRef.current = openNote;
  }, [openNote]);

  // A press outside the open folder menu and its button closes the menu,
  // on the press itself, before the click that may follow.
  useEffect(() => {
    if (openFolderMenu === null) return;
    const onPress = (event: MouseEvent) => {
      const menu = menuElements.current.get(openFolderMenu);
      const button = document.querySelector(`.three-dots-button[data-index="${openFolderMenu}"]`);
      if (!menu || !button) return;
      const target = event.target as Node;
      if (!menu.contains(target) && !button.contains(target)) setOpenFolderMenu(null);
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [openFolderMenu]);

  // Typed text goes to the database a moment after the typing; the panel
  // marks the note at once.
  const drafts = useMemo<DraftStore>(
    () => ({
      keep: (noteId, text) => {
        setDraftIds((ids) => withId(ids, noteId));
        keepDraft(dbHandle, noteId, text, {
          onKept: (id) => setDraftNotKept((failed) => (failed === id ? null : failed)),
          onFailed: (id) => setDraftNotKept(id),
        });
      },
      discard: (noteId) => {
        setDraftIds((ids) => withoutId(ids, noteId));
        setDraftNotKept((failed) => (failed === noteId ? null : failed));
        discardDraft(dbHandle, noteId).catch((error) => {
          console.error("Failed to discard the draft:", error);
          setDraftIds((ids) => withId(ids, noteId));
        });
      },
    }),
    [dbHandle],
  );

  // Never raises to the editor; false tells it the draft is still unsaved.
  const onSaveNote = useCallback(
    async (noteId: number, content: string) => {
      try {
        await saveNoteContent(dbHandle, noteId, content);
        setSavedCount((count) => count + 1);
        setDraftIds((ids) => withoutId(ids, noteId));
        return true;
      } catch (error) {
        console.error("Failed to update note:", error);
        // The text stays a draft, as if it had just been typed.
        drafts.keep(noteId, () => content);
        void flushDrafts(noteId);
        window.alert("Failed to save note");
        return false;
      }
    },
    [dbHandle, drafts],
  );
  const onCloseNote = useCallback(() => {
    void flushDrafts();
    setActiveNote((note) => {
      if (note) lastFolderId.current = note.folder_id;
      return null;
    });
  }, []);
  const onNewNoteFromEditor = useCallback(() => void newNoteRef.current(), []);

  // Search answers again whenever the notes changed.
  const notesVersion = useMemo(() => ({ notesByFolder, savedCount }), [notesByFolder, savedCount]);
  const folderPaths = useMemo(() => folderList.map((folder) => folder.name), [folderList]);
  const search = useNoteSearch(dbHandle, notesVersion, folderPaths);
  const searchId = useId();
  const hits = search.answer?.hits ?? noHits;
  const answeredQuery = search.answer?.query ?? "";
  const chooseHit = useCallback((hit: SearchHit) => void openNote(hit.id, false, matchedTerms(answeredQuery)), [openNote, answeredQuery]);
  const searchKeys = useOptionKeys(hits, chooseHit, () => search.setQuery(""));
  const optionId = (index: number) => `${searchId}-hit-${index}`;

  const allNotes = useMemo(
    () => (showSwitcher ? folderList.flatMap((folder) => notesByFolder[folder.id] ?? []) : []),
    [showSwitcher, folderList, notesByFolder],
  );
  const folderNames = useMemo(() => new Map(folderList.map((folder) => [folder.id, folder.name])), [folderList]);
  // Links between notes lead from the open note's folder; a link to a
  // heading scrolls there once its note is shown.
  const [linkedHeading, setLinkedHeading] = useState<NoteLinks["heading"]>(null);
  // Made when a preview first asks, not at each change of the notes.
  const library = useMemo(() => {
    let made: LinkLibrary | undefined;
    return () => (made ??= linkLibrary(folderList, notesByFolder));
  }, [folderList, notesByFolder]);
  const activeNoteId = activeNote?.id;
  const activeFolderId = activeNote?.folder_id;
  const noteLinks = useMemo<NoteLinks>(
    () => ({
      resolve: (href) => {
        const made = library();
        return resolveNoteLink(href, activeFolderId === undefined ? undefined : made.byId.get(activeFolderId), made);
      },
      open: (noteId, fragment) => {
        setLinkedHeading(fragment ? { noteId, fragment } : null);
        if (noteId !== activeNoteId) void openNote(noteId);
      },
      heading: linkedHeading,
      headingShown: () => setLinkedHeading(null),
    }),
    [activeFolderId, library, activeNoteId, openNote, linkedHeading],
  );
  const closeSwitcher = () => {
    setShowSwitcher(false);
    const previous = focusBeforeSwitcher.current;
    if (previous instanceof HTMLElement && previous.isConnected) previous.focus();
  };

  const isDialogOpen =
    showFolderDialog || showNoteDialog || showRenameNoteDialog || showDeleteNoteConfirm || showDeleteFolderConfirm || showSwitcher || moveSubject !== null;
  useShortcuts(
    {
      k: () => {
        setIsPanelOpen(true);
        searchField.current?.focus();
        searchField.current?.select();
      },
      p: () => {
        focusBeforeSwitcher.current = document.activeElement;
        setShowSwitcher(true);
      },
      n: () => openFolderDialog(null),
      "shift+n": () => void newNote(),
    },
    !isDialogOpen,
  );

  const folderAtMenu = openFolderMenu === null ? undefined : folderList[openFolderMenu];
  // Where the folder being moved cannot go: itself and what is below it.
  const moveRefused = useMemo(
    () => (moveSubject?.kind === "folder" ? descendantIds(moveSubject.folder.id, folderList) : noIds),
    [moveSubject, folderList],
  );
  const treeRows = useMemo(() => visibleTree(folderList, expandedFolders), [folderList, expandedFolders]);
  // The menu stands by the folder's place among the folders shown.
  const menuRow = useMemo(() => (folderAtMenu ? treeRows.findIndex((row) => row.folder.id === folderAtMenu.id) : -1), [treeRows, folderAtMenu]);

  function openFolderDialog(parent: Folder | null) {
    setNewFolderParent(parent);
    setShowFolderDialog(true);
  }

  const submitFolder = () => {
    const problem = newFolderParent && nestedLeafProblem(newFolderName.trim());
    if (problem) {
      setErrorMessage(t(problem));
      return;
    }
    const parent = newFolderParent;
    void createFolder({
      name: newFolderName,
      parent,
      folderList,
      handle: dbHandle,
      setName: setNewFolderName,
      setDialogOpen: setShowFolderDialog,
      setFolderList: (list) => {
        setFolderList(list);
        // The new folder shows where it was made.
        if (parent) setExpandedFolders((flags) => ({ ...flags, [parent.id]: true }));
      },
      setError: setErrorMessage,
    });
  };

  const submitNote = () =>
    void createNote({
      title: newNoteTitle,
      folderId: targetFolderId!,
      handle: dbHandle,
      setTitle: setNewNoteTitle,
      setDialogOpen: setShowNoteDialog,
      setError: setErrorMessage,
      updateNotesByFolder: setNotesByFolder,
      updateExpandedFolders: setExpandedFolders,
    });

  const submitRename = async () => {
    const title = renameTitle.trim();
    if (!title) {
      setErrorMessage("Note title cannot be empty");
      return;
    }
    try {
      await renameNote(dbHandle, menuNote!.id, title, setNotesByFolder);
      setShowRenameNoteDialog(false);
      setRenameTitle("");
      setMenuNote(null);
    } catch (error) {
      console.error("Failed to rename note:", error);
      setErrorMessage("Failed to rename note");
    }
  };

  const confirmDeleteNote = async () => {
    if (!menuNote) return;
    try {
      await deleteNote({
        handle: dbHandle,
        noteId: menuNote.id,
        folderId: menuNote.folder_id,
        activeNote,
        updateNotesByFolder: setNotesByFolder,
        setActiveNote,
      });
      setShowDeleteNoteConfirm(false);
      setMenuNote(null);
    } catch (error) {
      console.error("Failed to delete note:", error);
      // The confirmation stays open and says so itself.
      setDeleteNoteFailure("Failed to delete note");
    }
  };

  // "New note": an untitled note in the open note's folder, else the folder
  // last picked in the panel, else the first one (a "Notes" folder is made
  // when there is none), opened ready to type.
  const creatingNote = useRef(false);
  async function newNote(folderId?: number) {
    if (!dbHandle || creatingNote.current) return;
    creatingNote.current = true;
    try {
      const known = (id: number | null | undefined) => (id != null && folderList.some((folder) => folder.id === id) ? id : null);
      let target = folderId ?? known(activeNote?.folder_id) ?? known(lastFolderId.current) ?? folderList[0]?.id ?? null;
      if (target === null) {
        let made: Folder[] = [];
        await createFolder({
          name: t("panel.defaultFolderName"),
          folderList,
          handle: dbHandle,
          setName: () => undefined,
          setDialogOpen: () => undefined,
          setFolderList: (list) => {
            made = list;
            setFolderList(list);
          },
          setError: (message) => message && console.error("Failed to make a folder for the new note:", message),
        });
        target = made[made.length - 1]?.id ?? null;
        if (target === null) return;
      }
      const folder = folderList.find((candidate) => candidate.id === target);
      // Its folder and every folder above it open, so the new note shows.
      setExpandedFolders((flags) => {
        const opened = { ...flags };
        const byId = foldersById(folderList);
        for (let at = folder; at && !opened[at.id]; at = at.parent_id == null ? undefined : byId.get(at.parent_id)) opened[at.id] = true;
        return opened;
      });
      lastFolderId.current = target;
      const noteId = await createUntitledNote({
        handle: dbHandle,
        folderId: target,
        title: t("panel.untitledNote"),
        updateNotesByFolder: setNotesByFolder,
        updateExpandedFolders: setExpandedFolders,
      });
      setIsPanelOpen(false);
      await openNote(noteId, true);
    } catch (error) {
      window.alert(error instanceof Refusal ? t(error.messageKey) : t("panel.createNoteFailed"));
    } finally {
      creatingNote.current = false;
    }
  }
  const newNoteRef = useRef(newNote);
  useEffect(() => {
    newNoteRef.current = newNote;
  });

  const moveTo = async (subject: MoveSubject, targetId: number | null) => {
    try {
      if (subject.kind === "note") {
        if (targetId === null) return;
        await moveNote({
          handle: dbHandle,
          noteId: subject.note.id,
          fromFolderId: subject.note.folder_id,
          toFolderId: targetId,
          updateNotesByFolder: setNotesByFolder,
        });
        if (activeNote?.id === subject.note.id) setActiveNote({ ...activeNote, folder_id: targetId });
        setMenuNote(null);
      } else {
        setFolderList(await moveFolder({ handle: dbHandle, folderId: subject.folder.id, parentId: targetId, folderList }));
      }
      // The place it went to opens, so the moved row stays in sight.
      if (targetId !== null) setExpandedFolders((flags) => ({ ...flags, [targetId]: true }));
      setMoveSubject(null);
      setMoveError("");
    } catch (error) {
      const message = t(error instanceof Refusal ? error.messageKey : "panel.moveFailed");
      // A drop has no dialog to say it in.
      if (moveSubject) setMoveError(message);
      else window.alert(message);
    }
  };
  const moveToRef = useRef(moveTo);
  useEffect(() => {
    moveToRef.current = moveTo;
  });

  const confirmDeleteFolder = async () => {
    setShowDeleteFolderConfirm(false);
    try {
      await deleteFolder({
        folderId: folderToDelete!,
        folderList,
        notesByFolder,
        activeNote,
        handle: dbHandle,
        setFolderList,
        setNotesByFolder,
        setOpenFolderMenu,
        setActiveNote,
      });
    } catch (error) {
      console.error("Failed to delete folder:", error);
      window.alert("Failed to delete folder");
    }
    setFolderToDelete(null);
  };

  // What a folder's deletion takes with it, as the confirmation says.
  const deletedWith = (folderId: number) => {
    const gone = descendantIds(folderId, folderList);
    let notes = 0;
    for (const id of gone) notes += notesByFolder[id]?.length ?? 0;
    return [`${t("panel.notesInside")} ${notes}`, `${t("panel.subfoldersInside")} ${gone.size - 1}`];
  };

  // Stable, so that the folder list is not drawn again for a key stroke in
  // a dialog or a change it does not show.
  const menuNoteId = useRef<number | undefined>(undefined);
  const latest = useRef({ folderList, menuNote });
  useEffect(() => {
    menuNoteId.current = menuNote?.id;
    latest.current = { folderList, menuNote };
  }, [menuNote, folderList]);
  const folderListActions = useMemo<FolderListActions>(
    () => ({
      toggleFolder: (folderId) => {
        lastFolderId.current = folderId;
        setExpandedFolders((flags) => ({ ...flags, [folderId]: !flags[folderId] }));
      },
      toggleFolderMenu: (position) => setOpenFolderMenu((open) => (open === position ? null : position)),
      selectNote: (noteId) => void openNoteRef.current(noteId),
      toggleNoteMenu: (note, folderId) => {
        if (menuNoteId.current === note.id) {
          setMenuNote(null);
          return;
        }
        setMenuNote({ ...note, folder_id: folderId });
        setRenameTitle(note.title);
      },
      renameNote: () => setShowRenameNoteDialog(true),
      deleteNote: () => {
        setDeleteNoteFailure("");
        setShowDeleteNoteConfirm(true);
      },
      moveNoteFromMenu: () => {
        const note = latest.current.menuNote;
        if (note) setMoveSubject({ kind: "note", note });
        setMoveError("");
      },
      newNoteIn: (folderId) => void newNoteRef.current(folderId),
      dropFolder: (folderId, parentId) => {
        const folder = latest.current.folderList.find((candidate) => candidate.id === folderId);
        if (folder) void moveToRef.current({ kind: "folder", folder }, parentId);
      },
      dropNote: (note, toFolderId) => void moveToRef.current({ kind: "note", note }, toFolderId),
      dragFolder: setDraggedFolder,
    }),
    [],
  );

  const folderMenu = openFolderMenu !== null && folderAtMenu && (
    // `contents` keeps the list's own box as the menu's reference.
    <li className="contents">
      <OptionsMenu
        ref={(element) => {
          if (element) menuElements.current.set(openFolderMenu, element);
          else menuElements.current.clear();
        }}
        label={t("panel.folderOptions")}
        className="right-4"
        style={{ top: folderMenuTop(menuRow >= 0 ? menuRow : openFolderMenu) }}
        entries={[
          {
            label: t("panel.createNote"),
            tone: "plain",
            onChoose: () => {
              setTargetFolderId(folderAtMenu.id);
              setShowNoteDialog(true);
              setOpenFolderMenu(null);
            },
          },
          {
            label: t("panel.newFolderInside"),
            tone: "plain",
            onChoose: () => {
              openFolderDialog(folderAtMenu);
              setOpenFolderMenu(null);
            },
          },
          {
            label: t("panel.moveTo"),
            tone: "plain",
            onChoose: () => {
              setMoveSubject({ kind: "folder", folder: folderAtMenu });
              setMoveError("");
              setOpenFolderMenu(null);
            },
          },
          // No folder operation renames; the entry is there and does nothing.
          { label: t("panel.renameFolder"), tone: "plain", onChoose: () => undefined },
          {
            label: t("panel.deleteFolder"),
            tone: "destructive",
            onChoose: () => {
              setFolderToDelete(folderAtMenu.id);
              setShowDeleteFolderConfirm(true);
              setOpenFolderMenu(null);
            },
          },
        ]}
      />
    </li>
  );

  return (
    <div className="ml-20 flex h-screen bg-(--background) text-(--on-background)">
      <PanelToggleButton isPanelOpen={isPanelOpen} onToggle={() => setIsPanelOpen((open) => !open)} />
      {isLoading && libraryUpdate && <LibraryUpdateLine progress={libraryUpdate} />}

      <FolderColumn
        isPanelOpen={isPanelOpen}
        isLoading={isLoading}
        onAddFolder={() => openFolderDialog(null)}
        onNewNote={dbHandle ? () => void newNote() : undefined}
        topLevelDrop={
          draggedFolder && draggedFolder.parent_id != null
            ? () => {
                setDraggedFolder(null);
                void moveTo({ kind: "folder", folder: draggedFolder }, null);
              }
            : undefined
        }
        search={
          <SearchField
            ref={searchField}
            query={search.query}
            listId={`${searchId}-hits`}
            activeOptionId={hits.length ? optionId(searchKeys.active) : undefined}
            onQueryChange={search.setQuery}
            onKeyDown={searchKeys.onKeyDown}
          />
        }
        results={
          search.query.trim() ? (
            <SearchResults
              answer={search.answer}
              stale={search.stale}
              failed={search.failed}
              refusal={search.refusal}
              listId={`${searchId}-hits`}
              optionId={optionId}
              active={searchKeys.active}
              onChoose={chooseHit}
              onHover={searchKeys.setActive}
            />
          ) : null
        }
      >
        <FolderList
          folders={folderList}
          rows={treeRows}
          isLoading={isLoading}
          notesByFolder={notesByFolder}
          expandedFolders={expandedFolders}
          activeNoteId={activeNote?.id}
          menuNoteId={menuNote?.id}
          draftIds={draftIds}
          openFolderMenu={openFolderMenu}
          actions={folderListActions}
          folderMenu={folderMenu}
          hidden={search.query.trim() !== ""}
        />
      </FolderColumn>

      <section className="ml-56 flex-1 overflow-x-hidden bg-(--surface) md:ml-72">
        <NoteLinksContext value={noteLinks}>
          <Editor
            activeNote={activeNote}
            onSaveNote={onSaveNote}
            onCloseNote={onCloseNote}
            onNewNote={dbHandle ? onNewNoteFromEditor : undefined}
            startEditing={startEditing}
            drafts={drafts}
            draftNotKept={draftNotKept !== null && draftNotKept === activeNote?.id}
            reveal={reveal}
          />
        </NoteLinksContext>
      </section>

      {showFolderDialog && (
        <TextFieldDialog
          title={t(newFolderParent ? "panel.newFolderInside" : "panel.createFolder")}
          context={newFolderParent ? `${t("panel.insideFolder")} ${folderPathParts(newFolderParent, foldersById(folderList)).join(" / ")}` : undefined}
          placeholder={t("panel.folderName")}
          value={newFolderName}
          errorMessage={errorMessage}
          actionLabel={t("panel.create")}
          onChange={setNewFolderName}
          onAction={submitFolder}
          onCancel={() => setShowFolderDialog(false)}
        />
      )}
      {showNoteDialog && (
        <TextFieldDialog
          title={t("panel.createNote")}
          placeholder={t("panel.noteTitle")}
          value={newNoteTitle}
          errorMessage={errorMessage}
          actionLabel={t("panel.create")}
          onChange={setNewNoteTitle}
          onAction={submitNote}
          onCancel={() => setShowNoteDialog(false)}
        />
      )}
      {showRenameNoteDialog && (
        <TextFieldDialog
          variant="rename"
          title={t("panel.renameNote")}
          placeholder={t("panel.noteTitle")}
          value={renameTitle}
          errorMessage={errorMessage}
          actionLabel={t("panel.rename")}
          onChange={(title) => {
            setRenameTitle(title);
            setErrorMessage("");
          }}
          onAction={() => void submitRename()}
          onCancel={() => {
            setShowRenameNoteDialog(false);
            setErrorMessage("");
          }}
        />
      )}
      {showDeleteNoteConfirm && (
        <ConfirmDialog
          title={t("panel.deleteNoteConfirm")}
          body={t("panel.deleteNoteWarning")}
          actionLabel={t("panel.delete")}
          failure={deleteNoteFailure}
          onConfirm={() => void confirmDeleteNote()}
          onCancel={() => setShowDeleteNoteConfirm(false)}
        />
      )}
      {showSwitcher && (
        <QuickSwitcher notes={allNotes} folderNames={folderNames} onOpen={(note) => void openNote(note.id)} onClose={closeSwitcher} />
      )}
      {moveSubject && (
        <MoveToDialog
          folders={folderList}
          refusedIds={moveRefused}
          offerTopLevel={moveSubject.kind === "folder"}
          errorMessage={moveError}
          onChoose={(targetId) => void moveTo(moveSubject, targetId)}
          onCancel={() => setMoveSubject(null)}
        />
      )}
      {showDeleteFolderConfirm && (
        <ConfirmDialog
          title={t("panel.deleteFolderConfirm")}
          body={t("panel.deleteFolderWarning")}
          details={folderToDelete === null ? undefined : deletedWith(folderToDelete)}
          actionLabel={t("panel.delete")}
          onConfirm={() => void confirmDeleteFolder()}
          onCancel={() => {
            setShowDeleteFolderConfirm(false);
            setFolderToDelete(null);
          }}
        />
      )}
    </div>
  );
}
