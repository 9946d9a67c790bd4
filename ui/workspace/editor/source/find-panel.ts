import {
  closeSearchPanel,
  findNext,
  findPrevious,
  getSearchQuery,
  replaceAll,
  replaceNext,
  SearchQuery,
  selectMatches,
  setSearchQuery,
} from "@codemirror/search";
import type { EditorState } from "@codemirror/state";
import { type EditorView, type Panel, runScopeHandlers, type ViewUpdate } from "@codemirror/view";

// The editor's find and replace bar: the editor's own search commands in a
// compact layout (finding on one line, replacing on the next, also in a
// narrow pane) with the number of matches and which one is selected.

// Counting stops here, so that a query matching everywhere in a long note
// costs no more than this at each change.
export const countedMatches = 10_000;

export interface MatchCount {
  current: number; // 1-based; 0 when the selection is not on a match
  total: number;
  more: boolean; // there are more than `total`
}

export function countMatches(state: EditorState, limit = countedMatches): MatchCount | null {
  const query = getSearchQuery(state);
  if (!query.search || !query.valid) return null;
  const { from, to } = state.selection.main;
  const cursor = query.getCursor(state);
  let total = 0;
  let current = 0;
  for (let match = cursor.next(); !match.done; match = cursor.next()) {
    if (total === limit) return { current, total, more: true };
    total++;
    if (match.value.from === from && match.value.to === to) current = total;
  }
  return { current, total, more: false };
}

function countText(state: EditorState, count: MatchCount | null): string {
  if (!count) return "";
  if (count.total === 0) return state.phrase("No matches");
  const total = count.more ? state.phrase("more than $", count.total.toLocaleString()) : count.total.toLocaleString();
  return count.current ? state.phrase("$1 of $2", count.current.toLocaleString(), total) : state.phrase("$ matches", total);
}

function element<K extends keyof HTMLElementTagNameMap>(tag: K, attributes: Record<string, string>, ...children: (Node | string)[]) {
  const made = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) made.setAttribute(name, value);
  made.append(...children);
  return made;
}

export function findPanel(view: EditorView): Panel {
  const phrase = (text: string) => view.state.phrase(text);
  const query = getSearchQuery(view.state);

  const field = (name: string, label: string, value: string, main = false) =>
    element("input", {
      class: "cm-textfield",
      name,
      placeholder: label,
      "aria-label": label,
      value,
      ...(main ? { "main-field": "true" } : {}),
    }) as HTMLInputElement;
  const searchField = field("search", phrase("Find"), query.search, true);
  const replaceField = field("replace", phrase("Replace"), query.replace);
  // Pressed or not, like the check boxes of a find bar, in the room of a key.
  const toggle = (name: string, label: string, shown: string, pressed: boolean) => {
    const made = element("button", { type: "button", class: "cm-button lumra-find-toggle", name, "aria-label": label, title: label }, shown);
    const set = (value: boolean) => made.setAttribute("aria-pressed", String(value));
    set(pressed);
    made.addEventListener("click", () => {
      set(made.getAttribute("aria-pressed") !== "true");
      commit();
    });
    return { button: made, set, get: () => made.getAttribute("aria-pressed") === "true" };
  };
  const caseToggle = toggle("case", phrase("match case"), "Aa", query.caseSensitive);
  const regexpToggle = toggle("re", phrase("regexp"), ".*", query.regexp);
  const wordToggle = toggle("word", phrase("by word"), "W", query.wholeWord);
  const count = element("span", { class: "lumra-find-count", role: "status", "aria-live": "polite" });

  const button = (name: string, label: string, shown: string, run: () => void) => {
    const made = element("button", { type: "button", class: "cm-button", name, "aria-label": label, title: label }, shown);
    made.addEventListener("click", run);
    return made;
  };

  const commit = () => {
    const next = new SearchQuery({
      search: searchField.value,
      caseSensitive: caseToggle.get(),
      regexp: regexpToggle.get(),
      wholeWord: wordToggle.get(),
      replace: replaceField.value,
    });
    if (!next.eq(getSearchQuery(view.state))) view.dispatch({ effects: setSearchQuery.of(next) });
  };
  for (const input of [searchField, replaceField]) input.addEventListener("input", commit);

  const findRow = element(
    "div",
    { class: "lumra-find-row" },
    searchField,
    count,
    button("prev", phrase("previous"), "↑", () => findPrevious(view)),
    button("next", phrase("next"), "↓", () => findNext(view)),
    caseToggle.button,
    regexpToggle.button,
    wordToggle.button,
    button("close", phrase("close"), "×", () => closeSearchPanel(view)),
  );
  const replaceRow = element(
    "div",
    { class: "lumra-find-row" },
    replaceField,
    button("replace", phrase("replace"), phrase("replace"), () => replaceNext(view)),
    button("replaceAll", phrase("replace all"), phrase("replace all"), () => replaceAll(view)),
    button("select", phrase("all"), phrase("all"), () => selectMatches(view)),
  );
  const dom = element("div", { class: "cm-search lumra-find" }, findRow, ...(view.state.readOnly ? [] : [replaceRow]));
  dom.addEventListener("keydown", (event) => {
    if (runScopeHandlers(view, event, "search-panel")) {
      event.preventDefault();
    } else if (event.key === "Enter" && event.target === searchField) {
      event.preventDefault();
      (event.shiftKey ? findPrevious : findNext)(view);
    } else if (event.key === "Enter" && event.target === replaceField) {
      event.preventDefault();
      replaceNext(view);
    }
  });

  const showCount = () => {
    count.textContent = countText(view.state, countMatches(view.state));
  };
  showCount();

  return {
    dom,
    top: true,
    mount: () => {
      searchField.focus();
      searchField.select();
    },
    update(update: ViewUpdate) {
      const next = getSearchQuery(update.state);
      const changedQuery = !next.eq(getSearchQuery(update.startState));
      if (changedQuery) {
        // Set from outside the bar (Ctrl+F on a selection): show it here.
        if (searchField.value !== next.search) searchField.value = next.search;
        if (replaceField.value !== next.replace) replaceField.value = next.replace;
        caseToggle.set(next.caseSensitive);
        regexpToggle.set(next.regexp);
        wordToggle.set(next.wholeWord);
      }
      if (changedQuery || update.docChanged || update.selectionSet) showCount();
    },
  };
}
