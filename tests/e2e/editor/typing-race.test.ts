import { execFileSync } from "node:child_process";
import path from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { freshUserFolders } from "../support/user-folders";
import { hasDisplay, seedNote, startWebDriver, waitFor, WebDriverSession } from "../support/real-window";
import { sourceTextScript, sourceViewScript } from "../support/source-editor";

const source = "//*[@role='textbox' and @aria-label='Markdown source']";
const keys = { control: "\uE009", release: "\uE000", enter: "\uE007", backspace: "\uE003" };

// Long enough to scroll, typed into at the end of a line in its middle, so
// that the text after the caret must stay where it is.
const lines = Array.from({ length: 200 }, (_, i) => (i === 0 ? "# Race" : `Line ${i} of the note, with *some* words.`));
const note = lines.join("\n");
const caretLine = 100; // counted from 1, as the editor counts lines

// Bursts of keys, each sent as fast as WebDriver goes (several may land in
// one frame), with line breaks and corrections among the characters.
const bursts = [
  "The quick brown fox jumps over the lazy dog.",
  `${keys.enter}Second line: 0123456789 ~!@#$%^&*()_+{}|:"<>?`,
  `typo${keys.backspace}${keys.backspace}${keys.backspace}${keys.backspace}fixed, and more words`,
  `${keys.enter}- a list item`,
  `${keys.enter}still typing ${"abcdefghij".repeat(4)}`,
];

// The text the bursts leave: line breaks go through the editor's own
// commands (a list item's break continues the list).
function typedText(): string {
  let text = "";
  for (const key of bursts.join("")) {
    if (key === keys.backspace) text = text.slice(0, -1);
    else if (key === keys.enter) text += text.slice(text.lastIndexOf("\n") + 1).startsWith("- ") ? "\n- " : "\n";
    else text += key;
  }
  return text;
}

// A key arriving while the editor has a measure scheduled, in the frame that
// also runs it: every key down asks for a measure, every other one scrolls
// the editor by a pixel (whose scroll event measures before the paint), and
// each frame asks again. Counts the typed characters and how many of them
// were left to the engine rather than taken by the editor.
const raceScript = `
  const view = ${sourceViewScript};
  const race = (window.__race = { typed: 0, leftToEngine: 0, keys: 0 });
  let stopped = false;
  const everyFrame = () => {
    if (stopped) return;
    view.requestMeasure();
    requestAnimationFrame(everyFrame);
  };
  requestAnimationFrame(everyFrame);
  window.addEventListener("keydown", () => {
    race.keys++;
    view.requestMeasure({ read: () => view.contentDOM.getBoundingClientRect() });
    if (race.keys % 2) view.scrollDOM.scrollTop += race.keys % 4 === 1 ? 1 : -1;
  }, true);
  window.addEventListener("beforeinput", (event) => {
    if (event.inputType !== "insertText") return;
    race.typed++;
    if (!event.defaultPrevented) race.leftToEngine++;
  });
  race.stop = () => (stopped = true);
  const line = view.state.doc.line(arguments[0]);
  view.focus();
  view.dispatch({ selection: { anchor: line.to }, scrollIntoView: true });
  return line.to;
`;

// What the editor holds against what it shows: its text and caret, the text
// of every line drawn, and where the page's own caret is.
const settledScript = `
  const view = ${sourceViewScript};
  const { stop, ...race } = window.__race;
  stop();
  const { doc, selection } = view.state;
  const drawn = [...view.contentDOM.querySelectorAll(".cm-line")].map((element) => {
    const from = view.posAtDOM(element, 0);
    return [element.textContent, doc.lineAt(from).text];
  }).filter(([shown, held]) => shown !== held);
  const domSelection = getSelection();
  return {
    ...race,
    anchor: selection.main.anchor,
    head: selection.main.head,
    ranges: selection.ranges.length,
    pageCaret: view.posAtDOM(domSelection.focusNode, domSelection.focusOffset),
    drawnDiffering: drawn,
  };
`;

describe.skipIf(!hasDisplay)("typing in the real window while the editor measures", () => {
  const folders = freshUserFolders();
  afterAll(() => folders.dispose());
  const appDb = path.join(folders.configDir, "app.db");
  const sql = (query: string) => execFileSync("sqlite3", ["-readonly", appDb, query], { encoding: "utf8", stdio: "pipe" });
  const present = (session: WebDriverSession, selector: string, what = selector) =>
    waitFor(() => session.execute<boolean>(`return !!document.querySelector(${JSON.stringify(selector)}) || undefined`), what);

  async function seedAndOpen(session: WebDriverSession) {
    await present(session, "[aria-label='Folders'][aria-busy='false']", "the folder panel");
    await seedNote(session, { folder: "Work", title: "Race", content: note });
    await present(session, "[aria-label='Folders'][aria-busy='false'] [title='Work']", "the folder");
    await session.click("//*[@title='Work']//button[1]");
    await waitFor(() => session.find("//button[normalize-space()='Race']").catch(() => undefined), "the note");
    await session.click("//button[normalize-space()='Race']");
    await present(session, "[data-source-editor][data-ready]", "the editor");
  }

  it("keeps every key, in order, with the caret after the last, when keys and measures share frames", { timeout: 150_000 }, async () => {
    const driver = await startWebDriver(folders);
    try {
      const session = await WebDriverSession.start(driver.base);
      await seedAndOpen(session);
      const caret = await session.execute<number>(raceScript, caretLine);
      for (const burst of bursts) await session.typeKeys(burst);

      const typed = typedText();
      const expected = [...lines.slice(0, caretLine - 1), lines[caretLine - 1] + typed, ...lines.slice(caretLine)].join("\n");
      await waitFor(
        async () => ((await session.execute<string | null>(`return ${sourceTextScript}`)) === expected ? true : undefined),
        "every typed key in the editor's text",
        10_000,
      ).catch(async () => {
        expect(await session.execute<string | null>(`return ${sourceTextScript}`)).toBe(expected);
      });
      // Past the frames that read the last key and measure after it.
      await session.executeAsync("requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(arguments[0], 50)))");
      const settled = await session.execute<Record<string, unknown>>(settledScript);
      const end = caret + typed.length;
      expect(settled).toMatchObject({ anchor: end, head: end, ranges: 1, pageCaret: end, drawnDiffering: [] });
      // The race is only run when keys take the fast path: a printable key
      // at the caret is left to the engine (see view-internals.ts if not).
      expect(settled.typed).toBeGreaterThan(100);
      expect(settled.leftToEngine, "characters left to the engine").toBe(settled.typed);

      // What is saved is what was typed.
      await session.type(source, `${keys.control}s${keys.release}`);
      await waitFor(() => Promise.resolve(sql("SELECT content FROM note") === `${expected}\n` || undefined), "the saved text");
      await session.end();
    } finally {
      await driver.stop();
    }
  });
});
