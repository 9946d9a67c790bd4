import { useCallback, useId, useMemo, useRef } from "react";
import { matchedTerms, type SearchHit } from "../data/note-search";
import type { DatabaseHandle } from "../data/database-handle";
import type { Folder, NotesByFolder } from "../data/records";
import { SearchField, SearchResults, useNoteSearch } from "./search";
import { useOptionKeys } from "./use-option-keys";

const noHits: SearchHit[] = [];

// The search of the folder column: its field, and its results while the
// field holds text. A result opens its note at the first match.
export function useHomeSearch({
  dbHandle,
  folderList,
  notesByFolder,
  savedCount,
  openNote,
}: {
  dbHandle: DatabaseHandle | null;
  folderList: Folder[];
  notesByFolder: NotesByFolder;
  savedCount: number;
  openNote: (noteId: number, toType: boolean, terms: readonly string[]) => unknown;
}) {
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
  const fieldRef = useRef<HTMLInputElement>(null);
  const searching = search.query.trim() !== "";

  const field = (
    <SearchField
      ref={fieldRef}
      query={search.query}
      listId={`${searchId}-hits`}
      activeOptionId={hits.length ? optionId(searchKeys.active) : undefined}
      onQueryChange={search.setQuery}
      onKeyDown={searchKeys.onKeyDown}
    />
  );
  const results = searching ? (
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
  ) : null;
  const focus = () => {
    fieldRef.current?.focus();
    fieldRef.current?.select();
  };
  return { field, results, searching, focus };
}
