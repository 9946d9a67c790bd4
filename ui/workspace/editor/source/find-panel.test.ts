import { openSearchPanel, search, SearchQuery, setSearchQuery } from "@codemirror/search";
import { EditorState } from "@codemirror/state";
import { fireEvent } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { createEditor } from "./create-editor";
import { countMatches } from "./find-panel";

let cleanup: () => void = () => undefined;
afterEach(() => cleanup());

function editorWith(text: string) {
  const parent = document.body.appendChild(document.createElement("div"));
  const editor = createEditor(parent, { text, placeholder: "", label: "", phrases: {}, onChange: () => undefined });
  const view = editor.view;
  cleanup = () => {
    editor.destroy();
    parent.remove();
  };
  openSearchPanel(view);
  const field = (name: string) => parent.querySelector<HTMLInputElement>(`.lumra-find [name=${name}]`)!;
  const count = () => parent.querySelector(".lumra-find-count")!.textContent;
  const find = (text: string) => fireEvent.input(Object.assign(field("search"), { value: text }));
  return { view, field, count, find };
}

describe("the find bar", () => {
  it("says how many matches there are and which one is selected", () => {
    const { field, count, find, view } = editorWith("sum one\nsum two\nSUM three\n");
    expect(count()).toBe("");
    find("sum");
    expect(count()).toBe("3 matches");
    fireEvent.keyDown(field("search"), { key: "Enter" });
    expect(count()).toBe("1 of 3");
    fireEvent.keyDown(field("search"), { key: "Enter" });
    expect(count()).toBe("2 of 3");
    fireEvent.keyDown(field("search"), { key: "Enter", shiftKey: true });
    expect(count()).toBe("1 of 3");
    fireEvent.click(field("case"));
    expect(count()).toBe("1 of 2");
    find("nothing here");
    expect(count()).toBe("No matches");
    // Typing in the note recounts.
    find("sum");
    view.dispatch({ changes: { from: view.state.doc.length, insert: "sum four\n" } });
    expect(count()).toMatch(/of 3$|^3 matches$/);
  });

  it("stops counting at its limit and says there are more", () => {
    const state = EditorState.create({ doc: "a ".repeat(12), extensions: [search()] }).update({
      effects: setSearchQuery.of(new SearchQuery({ search: "a" })),
    }).state;
    expect(countMatches(state, 5)).toEqual({ current: 0, total: 5, more: true });
    expect(countMatches(state, 12)).toEqual({ current: 0, total: 12, more: false });
  });

  it("replaces the selected match and then all of them", () => {
    const { field, find, view } = editorWith("cat cat cat");
    find("cat");
    fireEvent.input(Object.assign(field("replace"), { value: "dog" }));
    fireEvent.keyDown(field("search"), { key: "Enter" });
    fireEvent.keyDown(field("replace"), { key: "Enter" });
    expect(view.state.doc.toString()).toBe("dog cat cat");
    fireEvent.click(document.querySelector(".lumra-find [name=replaceAll]")!);
    expect(view.state.doc.toString()).toBe("dog dog dog");
  });
});
