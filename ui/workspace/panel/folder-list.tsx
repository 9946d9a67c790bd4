import { memo, useCallback, useEffect, useLayoutEffect, useReducer, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { ExpandedFolders, Folder, NoteSummary, NotesByFolder } from "../../data/records";
import { rangeAround, sumOf } from "../windowing";
import { FolderBlock } from "./folder-block";
import { NoteRow } from "./note-row";

export interface FolderListActions {
  toggleFolder: (folderId: number) => void;
  toggleFolderMenu: (position: number) => void;
  selectNote: (noteId: number) => void;
  toggleNoteMenu: (note: NoteSummary, folderId: number) => void;
  renameNote: () => void;
  deleteNote: () => void;
}

// A long list is drawn a few screens at a time: the folders far from the
// visible part give way to spacers of their height, so a library of
// thousands of folders costs what a screenful does. Rows have fixed heights
// (names and titles are cut to one line), so a folder's height is known
// once one like it has been drawn.
const windowedFrom = 100;
const drawnScreens = 1;
const gap = 4;
const guess = { folder: 45, note: 44, notesFrame: 4 };

export const FolderList = memo(function FolderList({
  folders,
  notesByFolder,
  expandedFolders,
  activeNoteId,
  menuNoteId,
  draftIds,
  openFolderMenu,
  actions,
  folderMenu,
  hidden,
}: {
  folders: Folder[];
  notesByFolder: NotesByFolder;
  expandedFolders: ExpandedFolders;
  activeNoteId: number | undefined;
  menuNoteId: number | undefined;
  draftIds: ReadonlySet<number>;
  openFolderMenu: number | null;
  actions: FolderListActions;
  folderMenu: ReactNode;
  hidden: boolean;
}) {
  const { t } = useTranslation();
  const optionsLabel = t("panel.folderOptions");
  const list = useRef<HTMLUListElement>(null);
  const windowed = folders.length > windowedFrom;

  // Heights drawn so far, by the shape of the block: collapsed, or expanded
  // with so many notes.
  const measured = useRef(new Map<string, number>());
  const [, remeasured] = useReducer((count: number) => count + 1, 0);
  const shape = (folder: Folder) => {
    const notes = expandedFolders[folder.id] ? notesByFolder[folder.id] : undefined;
    return notes?.length ? `${notes.length}` : "collapsed";
  };
  const heightOf = (folder: Folder) => {
    const key = shape(folder);
    const known = measured.current.get(key);
    if (known !== undefined) return known;
    const collapsed = measured.current.get("collapsed") ?? guess.folder;
    return key === "collapsed" ? collapsed : collapsed + guess.notesFrame + Number(key) * guess.note;
  };
  const heights = windowed ? folders.map(heightOf) : [];

  const [range, setRange] = useState<[number, number]>([0, 40]);
  const start = windowed ? Math.min(range[0], folders.length) : 0;
  const end = windowed ? Math.min(range[1], folders.length) : folders.length;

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
      const folder = folders[start + index];
      const key = folder && shape(folder);
      if (!key || measured.current.has(key)) return;
      const height = blocks[index + 1].offsetTop - block.offsetTop;
      if (height > 0) {
        measured.current.set(key, height);
        changed = true;
      }
    });
    if (changed) remeasured();
  });

  const spacer = (height: number) => <li aria-hidden="true" style={{ height: Math.max(0, height - gap) }} />;

  return (
    <ul ref={list} hidden={hidden} data-folder-count={folders.length} className="relative flex flex-col gap-1 px-2">
      {start > 0 && spacer(sumOf(heights, 0, start))}
      {folders.slice(start, end).map((folder, offset) => {
        const position = start + offset;
        const notes = notesByFolder[folder.id];
        const isExpanded = expandedFolders[folder.id] ?? false;
        return (
          <FolderBlock
            key={folder.id}
            folder={folder}
            position={position}
            optionsLabel={optionsLabel}
            isExpanded={isExpanded}
            isMenuOpen={openFolderMenu === position}
            onToggle={() => actions.toggleFolder(folder.id)}
            onToggleMenu={() => actions.toggleFolderMenu(position)}
          >
            {isExpanded &&
              notes?.map((note) => (
                <NoteRow
                  key={note.id}
                  note={note}
                  isActive={activeNoteId === note.id}
                  hasDraft={draftIds.has(note.id)}
                  isMenuOpen={menuNoteId === note.id}
                  onSelect={() => actions.selectNote(note.id)}
                  onToggleMenu={() => actions.toggleNoteMenu(note, folder.id)}
                  onRename={actions.renameNote}
                  onDelete={actions.deleteNote}
                />
              ))}
          </FolderBlock>
        );
      })}
      {end < folders.length && spacer(sumOf(heights, end, folders.length))}
      {folderMenu}
    </ul>
  );
});
