import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import type { i18n as I18n } from "i18next";
import { I18nextProvider } from "react-i18next";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { readyLocalisation } from "../../testing/localisation";
import { NoteEditor, type DraftStore, type EditedNote, type SaveNote } from "./note-editor";

let i18n: I18n;
beforeAll(async () => {
  i18n = await readyLocalisation("en");
});
afterEach(() => localStorage.clear());

const note = (id: number, content = "hello world", title = `Note ${id}`, draft?: string): EditedNote => ({
  id,
  title,
  content,
  draft,
});

function renderEditor(activeNote: EditedNote | null, onSaveNote: SaveNote = vi.fn()) {
  const onCloseNote = vi.fn();
  const drafts = { keep: vi.fn<DraftStore["keep"]>(), discard: vi.fn<DraftStore["discard"]>() };
  const tree = (next: EditedNote | null) => (
    <I18nextProvider i18n={i18n}>
      <NoteEditor activeNote={next} onSaveNote={onSaveNote} onCloseNote={onCloseNote} drafts={drafts} />
    </I18nextProvider>
  );
  const { rerender } = render(tree(activeNote));
  return { onSaveNote, onCloseNote, drafts, show: (next: EditedNote | null) => rerender(tree(next)) };
}

interface View {
  state: { doc: { toString(): string; length: number } };
  dispatch(spec: object): void;
}

// The source editor arrives with its chunk; its view is reached through its
// content element, as the editor itself finds it.
async function sourceEditor() {
  const content = await waitFor(() => {
    const element = document.querySelector("[data-source-editor][data-ready] .cm-content");
    if (!element) throw new Error("no source editor yet");
    return element as HTMLElement & { cmTile: { root: { view: View } } };
  });
  return { content, view: content.cmTile.root.view };
}
const sourceText = async () => (await sourceEditor()).view.state.doc.toString();
// Replaces the whole text, as typing over a selection of everything does.
async function type(text: string) {
  const { view } = await sourceEditor();
  act(() => view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text }, userEvent: "input.type" }));
}
const saveButton = () => screen.getByRole<HTMLButtonElement>("button", { name: "Save" });
const statusBar = () => screen.getByRole("contentinfo");

// Dispatches a key-down on the focused element (the body when nothing has
// the focus) and tells whether its default was suppressed.
function press(key: string, modifiers: KeyboardEventInit = {}, target: Element = document.activeElement ?? document.body) {
  const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...modifiers });
  act(() => {
    target.dispatchEvent(event);
  });
  return event.defaultPrevented;
}

describe("NoteEditor", () => {
  it("shows the empty state without an active note", () => {
    renderEditor(null);
    expect(screen.getByRole("heading", { level: 2 }).textContent).toBe("No Note Selected");
    expect(screen.getByText("Select a note or create a new one to begin")).toBeTruthy();
    expect(screen.queryByRole("textbox")).toBeNull();
  });

  it("loads the note into the draft with Save disabled and the counts", async () => {
    renderEditor(note(1, "# Title\nsome 😀 text"));
    expect(await sourceText()).toBe("# Title\nsome 😀 text");
    expect(saveButton().disabled).toBe(true);
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Note 1");
    expect(screen.getAllByText("5 words")).toHaveLength(2);
    expect(statusBar().textContent).toContain("20 characters");
    expect(statusBar().textContent).toContain(new Date().toLocaleDateString());
  });

  it.each([
    ["", 0, 0],
    ["   \n\t ", 0, 6],
    ["a", 1, 1],
    ["\u{1F600}", 1, 2],
  ])("counts %j as %i words and %i characters", async (text, words, characters) => {
    renderEditor(note(1, "start"));
    await type(text);
    // They follow once the key stroke's frame is painted.
    await waitFor(() => expect(statusBar().textContent).toContain(`${characters} characters`));
    expect(screen.getAllByText(`${words} words`)).toHaveLength(2);
  });

  it("shows the default title in the header and nothing in the status bar for an empty title", () => {
    renderEditor(note(1, "x", ""));
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Untitled Note");
    expect(statusBar().firstElementChild!.textContent).toBe("");
  });

  it("saves the draft by button and disables Save at once", async () => {
    const { onSaveNote } = renderEditor(note(7));
    await type("hello");
    await type("hello world"); // back to the stored text: still unsaved
    expect(saveButton().disabled).toBe(false);
    fireEvent.click(saveButton());
    expect(onSaveNote).toHaveBeenCalledWith(7, "hello world");
    expect(saveButton().disabled).toBe(true);
  });

  it("closes through the close button", () => {
    const { onCloseNote } = renderEditor(note(1));
    fireEvent.click(screen.getByRole("button", { name: "Close note" }));
    expect(onCloseNote).toHaveBeenCalledOnce();
  });

  describe("save shortcut", () => {
    it.each([
      ["Ctrl+s saves", "s", { ctrlKey: true }, true, true],
      ["Meta+s saves", "s", { metaKey: true }, true, true],
      ["Ctrl+Shift+S does nothing", "S", { ctrlKey: true, shiftKey: true }, false, false],
      ["Ctrl+S with Caps Lock does nothing", "S", { ctrlKey: true }, false, false],
      ["a plain s does nothing", "s", {}, false, false],
      ["Alt+s does nothing", "s", { altKey: true }, false, false],
    ])("%s", async (_, key, modifiers, suppressed, saved) => {
      const { onSaveNote } = renderEditor(note(3));
      await type("changed");
      expect(press(key, modifiers)).toBe(suppressed);
      expect(vi.mocked(onSaveNote).mock.calls).toEqual(saved ? [[3, "changed"]] : []);
    });

    it("saves the text as last typed, before the rest of the editor has caught up with it, and marks what follows unsaved", async () => {
      const { onSaveNote } = renderEditor(note(2, "start"));
      const { view } = await sourceEditor();
      act(() => view.dispatch({ changes: { from: 5, insert: " one" }, userEvent: "input.type" }));
      // Outside act: the counts and the rest follow later; the key stroke and
      // the save come first, as when both keys are pressed in one frame.
      view.dispatch({ changes: { from: 9, insert: " two" }, userEvent: "input.type" });
      expect(press("s", { ctrlKey: true })).toBe(true);
      expect(onSaveNote).toHaveBeenCalledWith(2, "start one two");
      // Typing on at once, before the save is drawn, is unsaved again.
      view.dispatch({ changes: { from: 13, insert: "!" }, userEvent: "input.type" });
      await act(async () => {});
      expect(saveButton().disabled).toBe(false);
    });

    it("is suppressed but saves nothing without a note or without a change", () => {
      const { onSaveNote, show } = renderEditor(null);
      expect(press("s", { ctrlKey: true })).toBe(true);
      show(note(1));
      expect(press("s", { ctrlKey: true })).toBe(true);
      expect(onSaveNote).not.toHaveBeenCalled();
    });

    it("works from the source editor, from elsewhere in the window, and repeats save nothing", async () => {
      const { onSaveNote } = renderEditor(note(1));
      await type("one");
      (await sourceEditor()).content.focus();
      press("s", { ctrlKey: true });
      await type("two");
      const dialogField = document.body.appendChild(document.createElement("input"));
      dialogField.addEventListener("keydown", (event) => event.stopPropagation());
      dialogField.focus();
      press("s", { ctrlKey: true }, dialogField);
      press("s", { ctrlKey: true, repeat: true }, dialogField);
      dialogField.remove();
      expect(vi.mocked(onSaveNote).mock.calls).toEqual([
        [1, "one"],
        [1, "two"],
      ]);
    });
  });

  describe("a failed save", () => {
    it.each([
      ["resolves to false", () => Promise.resolve(false), false],
      ["rejects", () => Promise.reject(new Error("disk full")), false],
      ["throws", () => {
        throw new Error("no handle");
      }, false],
      ["succeeds", () => Promise.resolve(), true],
      ["returns nothing", () => undefined, true],
    ])("when the callback %s leaves Save disabled: %s", async (_, outcome, staysDisabled) => {
      renderEditor(note(1), outcome as SaveNote);
      await type("edit");
      fireEvent.click(saveButton());
      expect(saveButton().disabled).toBe(true);
      await act(async () => {});
      expect(saveButton().disabled).toBe(staysDisabled);
      if (!staysDisabled) expect(await sourceText()).toBe("edit");
    });

    it("does not mark another note, or a later save's text, as unsaved", async () => {
      let fail!: () => void;
      const onSaveNote = vi.fn(() => new Promise<boolean>((resolve) => (fail = () => resolve(false))));
      const { show } = renderEditor(note(1), onSaveNote);
      await type("edit");
      fireEvent.click(saveButton());
      show(note(2));
      await act(async () => fail());
      expect(saveButton().disabled).toBe(true);

      await type("first");
      fireEvent.click(saveButton());
      const failFirst = fail;
      let succeed!: () => void;
      onSaveNote.mockImplementationOnce(() => new Promise((resolve) => (succeed = () => resolve(true))));
      await type("second");
      fireEvent.click(saveButton());
      await act(async () => failFirst());
      expect(saveButton().disabled).toBe(true);
      await act(async () => succeed());
      expect(saveButton().disabled).toBe(true);
    });
  });

  describe("the active record", () => {
    it("keeps the draft for the same record and replaces it for a fresh copy", async () => {
      const first = note(1, "stored");
      const { show } = renderEditor(first);
      fireEvent.click(saveButton()); // nothing to save yet
      await type("saved text");
      fireEvent.click(saveButton());
      await type("saved text and more");
      show(first);
      expect(await sourceText()).toBe("saved text and more");
      expect(saveButton().disabled).toBe(false);
      show({ ...first, content: "saved text" });
      expect(await sourceText()).toBe("saved text");
      expect(saveButton().disabled).toBe(true);
      expect(screen.getAllByText("2 words")).toHaveLength(2);
    });

    it("keeps mode and the open theme menu across closing one note and opening another", () => {
      const { show } = renderEditor(note(1));
      fireEvent.click(screen.getByRole("button", { name: "Select theme" }));
      fireEvent.click(screen.getByRole("button", { name: "Preview" }));
      show(null);
      show(note(2, "**other**"));
      expect(screen.getByRole("button", { name: "Nord" })).toBeTruthy();
      expect(screen.getByRole("button", { name: "Preview" }).getAttribute("aria-pressed")).toBe("true");
      expect(screen.queryByRole("textbox")).toBeNull();
    });
  });

  it("keeps the draft and unsaved state across a switch to the preview, and saves from there", async () => {
    const { onSaveNote } = renderEditor(note(1));
    await type("**bold** draft");
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Switch to preview" })));
    // The first preview fetches the whole pipeline, slow on a busy machine.
    expect(await screen.findByText("bold", { selector: "strong" }, { timeout: 15_000 })).toBeTruthy();
    expect(press("s", { ctrlKey: true })).toBe(true);
    expect(onSaveNote).toHaveBeenCalledWith(1, "**bold** draft");
    fireEvent.click(screen.getByRole("button", { name: "Switch to editor" }));
    expect(await sourceText()).toBe("**bold** draft");
  });

  describe("source editor", () => {
    // A key-down on the editor's content; tells whether the editor took it.
    const key = async (init: KeyboardEventInit) => {
      const { content } = await sourceEditor();
      const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
      act(() => {
        content.dispatchEvent(event);
      });
      return event.defaultPrevented;
    };

    it("is a named multi-line text box with the placeholder, without spell checking", async () => {
      renderEditor(note(1, ""));
      const { content } = await sourceEditor();
      expect(screen.getByRole("textbox", { name: "Markdown source" })).toBe(content);
      expect(content.getAttribute("aria-multiline")).toBe("true");
      expect(content.getAttribute("aria-placeholder")).toBe("Write your markdown here...");
      expect(content.getAttribute("spellcheck")).toBe("false");
    });

    it("indents with Tab and outdents with Shift+Tab; after Escape, Tab is left to move the focus", async () => {
      renderEditor(note(1, "code"));
      expect(await key({ key: "Tab", keyCode: 9 })).toBe(true);
      expect(await sourceText()).toBe("    code");
      expect(await key({ key: "Tab", keyCode: 9, shiftKey: true })).toBe(true);
      expect(await sourceText()).toBe("code");
      await key({ key: "Escape", keyCode: 27 });
      expect(await key({ key: "Tab", keyCode: 9 })).toBe(false);
      expect(await sourceText()).toBe("code");
    });
  });

  describe("drafts", () => {
    it("hands every change to the draft store, which reads the text only when it writes", async () => {
      const { drafts } = renderEditor(note(4, "saved"));
      await type("typed");
      await type("typed more");
      expect(drafts.keep.mock.calls.map(([id, text]) => [id, text()])).toEqual([
        [4, "typed"],
        [4, "typed more"],
      ]);
    });

    it("opens a note's draft unsaved; Discard brings the saved text back, as a step that undo takes back", async () => {
      const { drafts, onSaveNote } = renderEditor(note(5, "saved text", "Five", "typed text"));
      expect(await sourceText()).toBe("typed text");
      expect(saveButton().disabled).toBe(false);

      fireEvent.click(screen.getByRole("button", { name: "Discard changes" }));
      expect(drafts.discard).toHaveBeenCalledWith(5);
      expect(await sourceText()).toBe("saved text");
      expect(saveButton().disabled).toBe(true);
      expect(screen.queryByRole("button", { name: "Discard changes" })).toBeNull();
      expect(screen.getAllByText("2 words")).toHaveLength(2);

      const { view } = await sourceEditor();
      const { undo } = await import("@codemirror/commands");
      act(() => void undo(view as never));
      expect(await sourceText()).toBe("typed text");
      expect(saveButton().disabled).toBe(false);
      expect(drafts.keep.mock.calls.at(-1)![1]()).toBe("typed text");
      fireEvent.click(saveButton());
      expect(onSaveNote).toHaveBeenCalledWith(5, "typed text");
    });

    it("opens a draft equal to the saved text as saved", async () => {
      renderEditor(note(6, "same", "Six", "same"));
      expect(await sourceText()).toBe("same");
      expect(saveButton().disabled).toBe(true);
    });
  });

  describe("syntax theme", () => {
    it.each([
      ["nothing stored", null, "nord"],
      ["an invalid value", "Nord", "nord"],
      ["a valid key", "vs", "vs"],
    ])("with %s, writes %j on the first display", (_, stored, written) => {
      if (stored !== null) localStorage.setItem("syntaxTheme", stored);
      renderEditor(null);
      expect(localStorage.getItem("syntaxTheme")).toBe(written);
    });

    it("lists the themes in order, marks the chosen one, stores a choice and closes the menu", async () => {
      renderEditor(note(1));
      const themeButton = screen.getByRole("button", { name: "Select theme" });
      fireEvent.click(themeButton);
      const entries = screen.getAllByRole("listitem").map((item) => item.textContent);
      expect(entries[0]).toBe("Nord");
      expect(entries.at(-1)).toBe("VS Code Dark+");
      expect(entries).toHaveLength(11);
      fireEvent.click(screen.getByRole("button", { name: "Solarized Light" }));
      expect(localStorage.getItem("syntaxTheme")).toBe("solarizedlight");
      expect(screen.queryByRole("button", { name: "Nord" })).toBeNull();
      fireEvent.click(themeButton);
      expect(screen.getByRole("button", { name: "Solarized Light" }).getAttribute("aria-pressed")).toBe("true");
      fireEvent.keyDown(document.body, { key: "Escape" });
      fireEvent.mouseDown(document.body);
      await waitFor(() => expect(screen.getByRole("button", { name: "Nord" })).toBeTruthy());
    });
  });
});

describe("edit and preview side by side", () => {
  // The note area's width as the engine reports it, changed by `resize`.
  // The source editor watches its own boxes, which are left alone.
  type Resized = (entries: { contentRect: { width: number } }[]) => void;
  let watching: Resized[] = [];
  function noteAreaWidth(width: number) {
    vi.stubGlobal(
      "ResizeObserver",
      class {
        constructor(private readonly callback: Resized) {}
        observe(target: Element) {
          if (target.closest(".cm-editor")) return;
          watching.push(this.callback);
          this.callback([{ contentRect: { width } }]);
        }
        unobserve() {}
        disconnect() {
          watching = watching.filter((callback) => callback !== this.callback);
        }
      },
    );
  }
  const resize = (width: number) => act(() => watching.forEach((callback) => callback([{ contentRect: { width } }])));
  afterEach(() => {
    vi.unstubAllGlobals();
    watching = [];
  });

  // Both panes, or the one pane with its switch.
  const panes = () =>
    screen.queryByRole("region", { name: "Preview" }) && screen.queryByRole("textbox", { name: "Markdown source" })
      ? "both"
      : screen.queryByRole("button", { name: "Preview" })
        ? "one"
        : "neither";

  it.each([
    { setting: "on", width: 900, shown: "both" },
    { setting: "on", width: 600, shown: "one" },
    { setting: "off", width: 1400, shown: "one" },
  ])("with the setting $setting and a note area of $width px, shows $shown", async ({ setting, width, shown }) => {
    if (setting === "on") localStorage.setItem("sideBySide", "shown");
    noteAreaWidth(width);
    renderEditor(note(1, "# Title"));
    await sourceEditor();
    await waitFor(() => expect(panes()).toBe(shown), { timeout: 15_000 });
  });

  it("never shows the last note's drawing for the next one, long notes included", async () => {
    localStorage.setItem("sideBySide", "shown");
    noteAreaWidth(900);
    // Past the length at which the tree is made away from the drawing.
    const long = (title: string) => `# ${title}\n\n${"Some words to fill the note. ".repeat(1200)}`;
    const { show } = renderEditor(note(1, long("Alpha")));
    const headings = async () => {
      const preview = await screen.findByRole("region", { name: "Preview" }, { timeout: 15_000 });
      return within(preview).queryAllByRole("heading").map((heading) => heading.textContent);
    };
    await waitFor(async () => expect(await headings()).toEqual(["Alpha"]), { timeout: 15_000 });
    show(note(2, long("Beta")));
    expect(await headings()).not.toContain("Alpha");
    await waitFor(async () => expect(await headings()).toEqual(["Beta"]), { timeout: 15_000 });
  });

  it("follows the note area's width, and the preview follows the typing", async () => {
    localStorage.setItem("sideBySide", "shown");
    noteAreaWidth(900);
    renderEditor(note(1, "# Title"));
    const preview = await screen.findByRole("region", { name: "Preview" }, { timeout: 15_000 });
    await type("# Title\n\n**typed**");
    expect(await within(preview).findByText("typed", { selector: "strong" }, { timeout: 5_000 })).toBeTruthy();
    resize(700);
    expect(panes()).toBe("one");
    resize(800);
    expect(panes()).toBe("both");
  });
});
