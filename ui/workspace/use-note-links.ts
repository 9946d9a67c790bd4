import { useMemo, useState } from "react";
import type { Folder, NotesByFolder } from "../data/records";
import { linkLibrary, resolveNoteLink, type LinkLibrary, type NoteLinks } from "./preview";

// Links between notes lead from the open note's folder; a link to a heading
// scrolls there once its note is shown.
export function useNoteLinks(
  folderList: Folder[],
  notesByFolder: NotesByFolder,
  activeNote: { id: number; folder_id: number } | null,
  openNote: (noteId: number) => unknown,
): NoteLinks {
  const [linkedHeading, setLinkedHeading] = useState<NoteLinks["heading"]>(null);
  // Made when a preview first asks, not at each change of the notes.
  const library = useMemo(() => {
    let made: LinkLibrary | undefined;
    return () => (made ??= linkLibrary(folderList, notesByFolder));
  }, [folderList, notesByFolder]);
  const activeNoteId = activeNote?.id;
  const activeFolderId = activeNote?.folder_id;
  return useMemo<NoteLinks>(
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
}
