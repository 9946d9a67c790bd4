// Finding notes: the search field with its results, and the quick switcher.
export { QuickSwitcher } from "./quick-switcher";
export { SearchField } from "./search-field";
export { SearchResults } from "./search-results";
export { useNoteSearch, type SearchState } from "./use-note-search";
