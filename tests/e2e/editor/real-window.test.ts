import { execFileSync } from "node:child_process";
import path from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { hostileNotes } from "../../../ui/workspace/preview/note-corpus.fixture";
import { syntaxThemes } from "../../../ui/workspace/preview/syntax-themes";
import { consentedPictures, remoteRoutesNote, startPictureServer } from "../support/picture-server";
import { freshUserFolders } from "../support/user-folders";
import { hasDisplay, seedNote, startWebDriver, waitFor, WebDriverSession } from "../support/real-window";
import { sourceTextScript } from "../support/source-editor";
import { drawnColours, publishedColours, type DrawnColours } from "../support/syntax-colours";

const source = "//*[@role='textbox' and @aria-label='Markdown source']";
// WebDriver key codes: Control (held to the end of its call), End, Tab, Enter,
// Escape, Null.
const keys = { control: "\uE009", release: "\uE000", end: "\uE010", tab: "\uE004", enter: "\uE007", escape: "\uE00C" };

const note = [
  "# Real window",
  "",
  "Some *words* and a [link](https://example.com).",
  "",
  "```python",
  "def total(items):",
  "    return sum(items)  # comment",
  "```",
  "",
  '<img src="x" onerror="window.__ran = 1"> <iframe srcdoc="<script>parent.__ran = 2</script>"></iframe>',
  "",
].join("\n");

// The editor and the preview in the engine users get, in both appearances
// and every syntax theme.
describe.skipIf(!hasDisplay)("the note editor in the real window", () => {
  const folders = freshUserFolders();
  afterAll(() => folders.dispose());
  const appDb = path.join(folders.configDir, "app.db");
  const sql = (query: string) => execFileSync("sqlite3", ["-readonly", appDb, query], { encoding: "utf8", stdio: "pipe" }).trim();
  const present = (session: WebDriverSession, selector: string, what = selector) =>
    waitFor(() => session.execute<boolean>(`return !!document.querySelector(${JSON.stringify(selector)}) || undefined`), what);

  async function openNote(session: WebDriverSession) {
    await present(session, "[aria-label='Folders'][aria-busy='false'] [title='Work']", "the folder");
    await session.click("//*[@title='Work']//button[1]");
    await waitFor(() => session.find("//button[normalize-space()='Real window']").catch(() => undefined), "the note");
    await session.click("//button[normalize-space()='Real window']");
    await present(session, "[data-source-editor][data-ready], [data-testid=markdown-preview]", "the editor");
  }

  // Opens the note's preview and waits for its last line, END-OF-NOTE.
  async function previewToTheEnd(session: WebDriverSession) {
    await openNote(session);
    await session.click("//button[normalize-space()='Preview']");
    await present(session, "[data-testid=markdown-preview][aria-busy=false]", "the whole preview");
    await waitFor(
      () => session.execute<boolean>("return document.querySelector('[data-testid=markdown-preview]').textContent.includes('END-OF-NOTE') || undefined"),
      "the end of the note",
    );
  }

  const sourceText = (session: WebDriverSession) => session.execute<string | null>(`return ${sourceTextScript}`);

  async function seed(session: WebDriverSession, content = note) {
    await present(session, "[aria-label='Folders'][aria-busy='false']", "the folder panel");
    await seedNote(session, { folder: "Work", title: "Real window", content });
  }

  it("edits, saves with Ctrl+S, previews safely and draws every theme in both appearances", async () => {
    const driver = await startWebDriver(folders);
    try {
      const session = await WebDriverSession.start(driver.base);
      await seed(session);
      await openNote(session);

      // Tab indents the caret's line and Shift is not needed to type on.
      await session.type(source, `${keys.control}${keys.end}`);
      await session.type(source, `${keys.tab}Typed here. `);
      await waitFor(async () => ((await sourceText(session))?.endsWith("\n    Typed here. ") ? true : undefined), "the indented typing");
      await waitFor(
        () =>
          session.execute<boolean>(
            "return [...document.querySelectorAll('header button')].some((b) => b.textContent === 'Save' && !b.disabled) || undefined",
          ),
        "the Save button to be enabled",
      );
      await session.type(source, `${keys.control}s${keys.release}`);
      await waitFor(() => Promise.resolve(sql("SELECT content FROM note").endsWith("    Typed here.") || undefined), "the saved text");

      // Ctrl+F finds in the note with the editor's own panel; Escape closes it.
      await session.type(source, `${keys.control}f${keys.release}`);
      await present(session, ".cm-search input[name=search]:focus", "the find field");
      await session.type("//input[@name='search']", `Typed${keys.enter}`);
      await present(session, ".cm-searchMatch-selected", "the match selected");
      await session.type("//input[@name='search']", keys.escape);
      await waitFor(() => session.execute<boolean>("return !document.querySelector('.cm-search') || undefined"), "the find panel to close");

      // What was saved is found by search, opened from the field with Ctrl+K.
      await session.type(source, `${keys.control}k${keys.release}`);
      await present(session, "input[type=search]:focus", "the focused search field");
      await session.type("//input[@type='search']", "Typed here");
      await present(session, '[data-search-results][data-query="Typed here"] [role=option] mark', "the search result");
      expect(await session.execute<string>("return document.querySelector('[data-search-results] [role=option] span').textContent")).toBe(
        "Real window",
      );
      await session.type("//input[@type='search']", "\uE00C");
      await present(session, "ul[data-folder-count]:not([hidden])", "the folder list again");

      await session.click("//button[normalize-space()='Preview']");
      await present(session, "[data-testid=markdown-preview] .token", "the coloured preview");
      expect(await session.execute<string>("return document.querySelector('[data-testid=markdown-preview] h1').textContent")).toBe(
        "Real window",
      );
      expect(
        await session.execute<unknown>(
          "return [window.__ran ?? null, document.querySelectorAll('[data-testid=markdown-preview] iframe, [data-testid=markdown-preview] [onerror]').length]",
        ),
      ).toEqual([null, 0]);
      // A code block's copy button reports its copy.
      await session.click("//button[@aria-label='Copy code']");
      await waitFor(
        () => session.execute<boolean>("return [...document.querySelectorAll('[role=status]')].some((s) => s.textContent === 'Copied') || undefined"),
        "Copied",
      );

      const bodies: Record<string, string> = {};
      for (const appearance of ["light", "dark"]) {
        await session.execute(`localStorage.setItem("theme", ${JSON.stringify(appearance)})`);
        await session.navigate("lumra://localhost/");
        await openNote(session);
        await session.click("//button[normalize-space()='Preview']");
        await present(session, "[data-testid=markdown-preview] .token", `the preview, ${appearance}`);
        for (const theme of syntaxThemes) {
          await session.click("//button[@aria-label='Select theme']");
          await session.click(`//button[normalize-space()='${theme.display}']`);
          await waitFor(
            () => session.execute<boolean>(`return localStorage.getItem("syntaxTheme") === ${JSON.stringify(theme.name)} || undefined`),
            theme.name,
          );
          await present(session, "[data-testid=markdown-preview] .token", `${theme.name} coloured`);
          const drawn = () =>
            session.execute<DrawnColours>(`return (${drawnColours.toString()})(arguments[0])`, publishedColours(theme.name));
          const matches = (colours: DrawnColours) =>
            colours.block === colours.expectedBlock && colours.keyword === colours.expectedKeyword;
          // Waited for: the new colours are drawn with the next render.
          await waitFor(async () => matches(await drawn()) || undefined, `${theme.name} in ${appearance}`, 5000).catch(() => undefined);
          const colours = await drawn();
          expect([appearance, theme.name, colours.block, colours.keyword]).toEqual([
            appearance,
            theme.name,
            colours.expectedBlock,
            colours.expectedKeyword,
          ]);
          bodies[appearance] = colours.body;
        }
      }
      expect(bodies.light).not.toBe(bodies.dark);
      await session.end();
    } finally {
      await driver.stop();
    }
  });

  it("keeps typed text through a kill -9 and a closed window, and shows it on the next start", async () => {
    const killed = freshUserFolders();
    const driver = await startWebDriver(killed);
    const database = path.join(killed.configDir, "app.db");
    const stored = (query: string) => execFileSync("sqlite3", ["-readonly", database, query], { encoding: "utf8" }).trim();
    try {
      let session = await WebDriverSession.start(driver.base);
      await seed(session);
      await openNote(session);
      await session.type(source, `${keys.control}${keys.end}`);
      await session.type(source, "Unsaved line.");
      // Kept about a second after the last key stroke.
      await waitFor(() => Promise.resolve(stored("SELECT content FROM note_draft").endsWith("Unsaved line.") || undefined), "the draft");
      const programs = execFileSync("pgrep", ["-P", String(driver.pid)], { encoding: "utf8" }).trim().split("\n");
      execFileSync("kill", ["-9", ...programs]);
      await session.end();

      session = await WebDriverSession.start(driver.base);
      await openNote(session);
      await waitFor(async () => ((await sourceText(session))?.endsWith("Unsaved line.") ? true : undefined), "the draft after the kill");
      expect(
        await session.execute<unknown>(
          "return [[...document.querySelectorAll('header button')].find((b) => b.textContent === 'Save').disabled, !!document.querySelector('[data-unsaved-draft]')]",
        ),
      ).toEqual([false, true]);

      await session.type(source, `${keys.control}${keys.end}`);
      await session.type(source, " And more.");
      await waitFor(() => Promise.resolve(stored("SELECT content FROM note_draft").endsWith("And more.") || undefined), "the longer draft");
      await session.end();
      session = await WebDriverSession.start(driver.base);
      await openNote(session);
      await waitFor(async () => ((await sourceText(session))?.endsWith("Unsaved line. And more.") ? true : undefined), "the draft after closing");
      expect(stored("SELECT content FROM note")).toBe(note.trim());
      await session.end();
    } finally {
      await driver.stop();
      killed.dispose();
    }
  });

  it("draws every hostile note without running anything, leaving the document or blanking the window", async () => {
    const hostile = freshUserFolders();
    const driver = await startWebDriver(hostile);
    try {
      const session = await WebDriverSession.start(driver.base);
      await seed(session, [...hostileNotes.map((entry) => entry.markdown), "END-OF-NOTE"].join("\n\n"));
      await previewToTheEnd(session);
      expect(
        await session.execute<unknown>(
          `const preview = document.querySelector("[data-testid=markdown-preview]");
           return [window.__pwned ?? null, location.href, !!document.querySelector("header"), !!preview.querySelector("pre[data-note-source]"),
                   preview.querySelectorAll("script, style, iframe, object, embed, meta, base, link, form, svg, math").length]`,
        ),
      ).toEqual([null, "lumra://localhost/", true, false, 0]);
      await session.end();
    } finally {
      await driver.stop();
      hostile.dispose();
    }
  });

  it("reaches no server through a note's pictures until they are allowed, then shows them through the host", async () => {
    const server = await startPictureServer();
    const remote = freshUserFolders();
    const driver = await startWebDriver(remote);
    try {
      const session = await WebDriverSession.start(driver.base);
      await seed(session, remoteRoutesNote(server.origin));
      await previewToTheEnd(session);
      await new Promise((resolve) => setTimeout(resolve, 1500));
      expect(server.requested()).toEqual([]);

      await session.click("//button[normalize-space()='Load remote images']");
      await waitFor(
        () =>
          session.execute<boolean>(
            `const image = document.querySelector("[data-testid=markdown-preview] img[alt=plain]");
             return (image && image.complete && image.naturalWidth === 1 && image.src.startsWith("blob:")) || undefined`,
          ),
        "the allowed picture",
      );
      await new Promise((resolve) => setTimeout(resolve, 1000));
      expect([...new Set(server.requested())].sort()).toEqual(consentedPictures);
      await session.end();
    } finally {
      await driver.stop();
      remote.dispose();
      await server.stop();
    }
  });
});
