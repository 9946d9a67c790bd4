import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useReducer, useRef, useState, type DragEvent, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { descendantIds, foldersById, leafName } from "../../data/folder-paths";
import type { ExpandedFolders, Folder, NoteSummary, NotesByFolder } from "../../data/records";
import { rangeAround, sumOf } from "../windowing";
import { FolderBlock, type DropState, type FolderDrag } from "./folder-block";
import type { TreeRow } from "./folder-tree";
import { NoteRow } from "./note-row";

export interface FolderListActions {
  toggleFolder: (folderId: number) => void;
  toggleFolderMenu: (position: number) => void;
  selectNote: (noteId: number) => void;
  toggleNoteMenu: (note: NoteSummary, folderId: number) => void;
  renameNote: () => void;
  deleteNote: () => void;
  moveNoteFromMenu: () => void;
  newNoteIn: (folderId: number) => void;
  // A folder into another one, or to the top (null).
  dropFolder: (folderId: number, parentId: number | null) => void;
  dropNote: (note: NoteSummary, toFolderId: number) => void;
  // A folder's drag starts (the folder) or ends (null); the column then
  // offers the top level.
  dragFolder: (folder: Folder | null) => void;
}

// What is being dragged; the browser keeps the data itself out of reach
// until the drop, and the targets must say at once whether they take it.
type Dragged = { kind: "folder"; folder: Folder } | { kind: "note"; note: NoteSummary };
const dragType = { folder: "application/x-lumra-folder", note: "application/x-lumra-note" };

// A long tree is drawn a few screens at a time: the folders far from the
// visible part give way to spacers of their height, so a library of
// thousands of folders costs what a screenful does. Rows have fixed heights
// (names and titles are cut to one line), so a folder's height is known
// once one like it has been drawn.
const windowedFrom = 100;
const drawnScreens = 1;
const gap = 4;
const guess = { folder: 45, note: 44, notesFrame: 4, empty: 40 };

export const FolderList = memo(function FolderList({
  folders,
  rows,
  notesByFolder,
  expandedFolders,
  activeNoteId,
  menuNoteId,
  draftIds,
  conflictIds,
  openFolderMenu,
  actions,
  folderMenu,
  hidden,
  notesLoaded,
}: {
  folders: Folder[];
  rows: TreeRow[];
  notesByFolder: NotesByFolder;
  expandedFolders: ExpandedFolders;
  activeNoteId: number | undefined;
  menuNoteId: number | undefined;
  draftIds: ReadonlySet<number>;
  // Notes changed both here and in the sync folder.
  conflictIds: ReadonlySet<number>;
  openFolderMenu: number | null;
  actions: FolderListActions;
  folderMenu: ReactNode;
  hidden: boolean;
  // Every folder's notes are in; before that, only those of the folders
  // in `notesByFolder`.
  notesLoaded: boolean;
}) {
  const { t } = useTranslation();
  const optionsLabel = t("panel.folderOptions");
  const emptyLabel = t("panel.emptyFolder");
  const newNoteLabel = t("panel.newNote");
  const list = useRef<HTMLUListElement>(null);
  const windowed = rows.length > windowedFrom;
  const byId = useMemo(() => foldersById(folders), [folders]);

  // Shown under an expanded folder that holds nothing at all, once that is
  // known.
  const isEmpty = (row: TreeRow) =>
    (notesLoaded || notesByFolder[row.folder.id] !== undefined) &&
    !row.hasChildren &&
    expandedFolders[row.folder.id] === true &&
    !notesByFolder[row.folder.id]?.length;

  // Heights drawn so far, by the shape of the block: collapsed, empty, or
  // expanded with so many notes.
  const measured = useRef(new Map<string, number>());
  const [, remeasured] = useReducer((count: number) => count + 1, 0);
  const shape = (row: TreeRow) => {
    if (isEmpty(row)) return "empty";
    const notes = expandedFolders[row.folder.id] ? notesByFolder[row.folder.id] : undefined;
    return notes?.length ? `${notes.length}` : "collapsed";
  };
  const heightOf = (row: TreeRow) => {
    const key = shape(row);
    const known = measured.current.get(key);
    if (known !== undefined) return known;
    const collapsed = measured.current.get("collapsed") ?? guess.folder;
    if (key === "collapsed") return collapsed;
    if (key === "empty") return collapsed + guess.empty;
    return collapsed + guess.notesFrame + Number(key) * guess.note;
  };
  const heights = windowed ? rows.map(heightOf) : [];

  const [range, setRange] = useState<[number, number]>([0, 40]);
  const start = windowed ? Math.min(range[0], rows.length) : 0;
  const end = windowed ? Math.min(range[1], rows.length) : rows.length;

  // Which blocks to draw for where the list is scrolled to; runs after every
  // drawing too, since a block that opens or closes moves those below it.
  const latestHeights = useRef(heights);
  useLayoutEffect(() => {
    latestHeights.current = heights;
  });
  const follow = useCallback(() => {
    const element = list.current;
    const scroller = element?.parentElement;
    if (!element || !scroller || element.hidden) return;
    const top = element.getBoundingClientRect().top - scroller.getBoundingClientRect().top;
    const next = rangeAround(latestHeights.current, -top, scroller.clientHeight || 800, drawnScreens);
    setRange((current) => (current[0] === next[0] && current[1] === next[1] ? current : next));
  }, []);
  useEffect(() => {
    if (windowed) follow();
  });

  useEffect(() => {
    const scroller = list.current?.parentElement;
    if (!windowed || !scroller) return;
    let frame = 0;
    const onScroll = () => {
      if (!frame) frame = requestAnimationFrame(() => ((frame = 0), follow()));
    };
    scroller.addEventListener("scroll", onScroll, { passive: true });
    window.addEventListener("resize", onScroll);
    return () => {
      cancelAnimationFrame(frame);
      scroller.removeEventListener("scroll", onScroll);
      window.removeEventListener("resize", onScroll);
    };
  }, [windowed, follow]);

  // Learns the heights of the blocks just drawn; a correction redraws the
  // spacers.
  useLayoutEffect(() => {
    if (!windowed || !list.current || hidden) return;
    const blocks = [...list.current.children].filter((child): child is HTMLElement => child.hasAttribute("data-folder-block"));
    let changed = false;
    // Each block from its top to the next one's, gap and border included; the
    // last one drawn has nothing to measure against. A shape is measured once:
    // reading positions makes the engine lay the page out there and then.
    blocks.slice(0, -1).forEach((block, index) => {
      const row = rows[start + index];
      const key = row && shape(row);
      if (!key || measured.current.has(key)) return;
      const height = blocks[index + 1].offsetTop - block.offsetTop;
      if (height > 0) {
        measured.current.set(key, height);
        changed = true;
      }
    });
    if (changed) remeasured();
  });

  // Dragging: a folder row takes a note, or a folder that is not itself or
  // above it. The column around the rows takes a folder to the top level.
  const dragged = useRef<Dragged | null>(null);
  const [draggedFolder, setDraggedFolder] = useState<Folder | null>(null);
  const [dropTarget, setDropTarget] = useState<{ id: number; state: DropState } | null>(null);
  const below = useMemo(() => (draggedFolder ? descendantIds(draggedFolder.id, folders) : null), [draggedFolder, folders]);
  const endDrag = useCallback(() => {
    dragged.current = null;
    setDraggedFolder(null);
    setDropTarget(null);
    actions.dragFolder(null);
  }, [actions]);
  const startDrag = (what: Dragged) => (event: DragEvent) => {
    event.stopPropagation();
    dragged.current = what;
    const id = what.kind === "folder" ? what.folder.id : what.note.id;
    event.dataTransfer.setData(dragType[what.kind], String(id));
    event.dataTransfer.effectAllowed = "move";
    setDraggedFolder(what.kind === "folder" ? what.folder : null);
    if (what.kind === "folder") actions.dragFolder(what.folder);
  };
  const folderDrag = (row: TreeRow): FolderDrag => {
    const target = row.folder;
    const verdict = (): DropState => {
      const what = dragged.current;
      if (!what) return null;
      if (what.kind === "note") return what.note.folder_id === target.id ? null : "allowed";
      return (below ?? descendantIds(what.folder.id, folders)).has(target.id) ? "refused" : "allowed";
    };
    return {
      onDragStart: startDrag({ kind: "folder", folder: target }),
      onDragOver: (event) => {
        const state = verdict();
        if (!state) return;
        event.stopPropagation();
        if (state === "allowed") event.preventDefault();
        event.dataTransfer.dropEffect = state === "allowed" ? "move" : "none";
        setDropTarget((current) => (current?.id === target.id && current.state === state ? current : { id: target.id, state }));
      },
      onDragLeave: () => setDropTarget((current) => (current?.id === target.id ? null : current)),
      onDrop: (event) => {
        event.preventDefault();
        event.stopPropagation();
        const what = dragged.current;
        endDrag();
        if (!what) return;
        if (what.kind === "note") actions.dropNote(what.note, target.id);
        else actions.dropFolder(what.folder.id, target.id);
      },
      onDragEnd: endDrag,
    };
  };
  const spacer = (height: number) => <li aria-hidden="true" style={{ height: Math.max(0, height - gap) }} />;

  return (
    <ul ref={list} hidden={hidden} data-folder-count={folders.length} aria-busy={!notesLoaded} className="relative flex flex-col gap-1 px-2">
      {start > 0 && spacer(sumOf(heights, 0, start))}
      {rows.slice(start, end).map((row) => {
        const { folder, position, level } = row;
        const notes = notesByFolder[folder.id];
        const isExpanded = expandedFolders[folder.id] ?? false;
        return (
          <FolderBlock
            key={folder.id}
            folder={folder}
            leaf={leafName(folder, byId)}
            level={level}
            position={position}
            optionsLabel={optionsLabel}
            isExpanded={isExpanded}
            isMenuOpen={openFolderMenu === position}
            dropState={dropTarget?.id === folder.id ? dropTarget.state : below?.has(folder.id) ? "refused" : null}
            drag={folderDrag(row)}
            onToggle={() => actions.toggleFolder(folder.id)}
            onToggleMenu={() => actions.toggleFolderMenu(position)}
            empty={
              isEmpty(row) && (
                <div data-empty-folder="" className="ml-6 flex items-center justify-between gap-2 py-1 pl-2 text-sm text-(--on-surface-variant)">
                  <span>{emptyLabel}</span>
                  <button
                    type="button"
                    onClick={() => actions.newNoteIn(folder.id)}
                    className="cursor-pointer rounded px-2 py-1 text-(--primary) hover:bg-(--surface-container-high)"
                  >
                    {newNoteLabel}
                  </button>
                </div>
              )
            }
          >
            {isExpanded &&
              notes?.map((note) => (
                <NoteRow
                  key={note.id}
                  note={note}
                  isActive={activeNoteId === note.id}
                  hasDraft={draftIds.has(note.id)}
                  hasConflict={conflictIds.has(note.id)}
                  isMenuOpen={menuNoteId === note.id}
                  onSelect={() => actions.selectNote(note.id)}
                  onToggleMenu={() => actions.toggleNoteMenu(note, folder.id)}
                  onRename={actions.renameNote}
                  onDelete={actions.deleteNote}
                  onMove={actions.moveNoteFromMenu}
                  onDragStart={startDrag({ kind: "note", note: { ...note, folder_id: folder.id } })}
                  onDragEnd={endDrag}
                />
              ))}
          </FolderBlock>
        );
      })}
      {end < rows.length && spacer(sumOf(heights, end, rows.length))}
      {folderMenu}
    </ul>
  );
});
