import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, rmSync, writeFileSync, existsSync } from "node:fs";
import { describe, it } from "vitest";
import { freshUserFolders } from "../support/user-folders";
import { seedNote, startWebDriver, waitFor, WebDriverSession } from "../support/real-window";

const dir = "/tmp/syncwalk";
const source = "//*[@role='textbox' and @aria-label='Markdown source']";
const keys = { control: "\uE009", release: "\uE000", end: "\uE010" };

async function chooseFolder(title: string, folder: string) {
  const window = await waitFor(async () => {
    try {
      return execFileSync("xdotool", ["search", "--name", `^${title}$`], { encoding: "utf8" }).trim().split("\n")[0] || undefined;
    } catch {
      return undefined;
    }
  }, `the chooser "${title}"`);
  await new Promise((resolve) => setTimeout(resolve, 1000));
  execFileSync("xdotool", ["windowfocus", "--sync", window]);
  execFileSync("xdotool", ["key", "--clearmodifiers", "ctrl+l"]);
  await new Promise((resolve) => setTimeout(resolve, 300));
  execFileSync("xdotool", ["type", "--delay", "20", `${folder}/`]);
  await new Promise((resolve) => setTimeout(resolve, 500));
  execFileSync("xdotool", ["key", "Return"]);
  await new Promise((resolve) => setTimeout(resolve, 800));
  try { execFileSync("xdotool", ["search", "--name", `^${title}$`]); execFileSync("xdotool", ["key", "Return"]); } catch { /* closed */ }
}

describe("sync walk", () => {
  it("walks", { timeout: 300_000 }, async () => {
    rmSync(dir, { recursive: true, force: true });
    mkdirSync(dir);
    const folders = freshUserFolders();
    const driver = await startWebDriver(folders);
    const session = await WebDriverSession.start(driver.base);
    const shot = async (name: string) => {
      console.log("shot", name, new Date().toISOString());
      execFileSync("xwd", ["-root", "-silent", "-out", `/tmp/walk5/${name}.xwd`]);
      execFileSync("python3", ["/tmp/xwd2png.py", `/tmp/walk5/${name}.xwd`, `/tmp/walk5/${name}.png`]);
    };
    const shown = (xpath: string, what: string) =>
      waitFor(() => session.execute<boolean>(`return document.evaluate(arguments[0], document, null, 9, null).singleNodeValue ? true : undefined`, xpath), what);
    const click = async (xpath: string) => {
      await shown(xpath, xpath);
      await session.click(xpath);
    };
    const text = () => session.execute<string | null>(`const c = document.querySelector("[data-source-editor] .cm-content"); const v = c && c.cmTile && c.cmTile.root && c.cmTile.root.view; return v ? v.state.doc.toString() : null;`);
    try {
      await fetch(`${driver.base}/session/${session.id}/window/rect`, { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify({ x: 0, y: 0, width: 1280, height: 900 }) });
      await shown("//section[@aria-label='Folders'][@aria-busy='false']", "panel");
      await seedNote(session, { folder: "Work", title: "Plan", content: "line one\nline two\nline three\n" });
      await click("//a[@href='/settings']");
      await click("//*[@role='tab'][normalize-space()='Data']");
      await click("//button[normalize-space()='Choose sync folder…']");
      await chooseFolder("Choose the sync folder", dir);
      await shown("//*[contains(normalize-space(), 'Watching for changes')]", "watching");
      await waitFor(() => Promise.resolve(existsSync(`${dir}/Work/Plan.md`) || undefined), "the file");
      console.log("file:", JSON.stringify(readFileSync(`${dir}/Work/Plan.md`, "utf8")));
      await new Promise((r) => setTimeout(r, 500));
      await shot("s1-data-watching");
      await click("//a[@href='/']");
      await click("//*[@title='Work']//button[1]");
      await click("//button[normalize-space()='Plan']");
      await shown("//*[@data-source-editor][@data-ready]", "editor");
      // A hand edit in the folder shows in the open note.
      const file = readFileSync(`${dir}/Work/Plan.md`, "utf8");
      writeFileSync(`${dir}/Work/Plan.md`, file.replace("line one", "line one, edited in the folder"));
      const t0 = Date.now();
      await waitFor(async () => ((await text())?.includes("edited in the folder") ? true : undefined), "the followed text");
      console.log("followed after", Date.now() - t0, "ms");
      await shot("s2-followed");
      // Unsaved typing, then the folder changes the same note: a conflict.
      await session.type(source, `${keys.control}${keys.end}`);
      await session.type(source, "typed here, not saved\n");
      await new Promise((r) => setTimeout(r, 1500));
      const again = readFileSync(`${dir}/Work/Plan.md`, "utf8");
      writeFileSync(`${dir}/Work/Plan.md`, again.replace("line three", "line three, changed on the other machine"));
      await shown("//button[normalize-space()='Compare']", "the conflict bar");
      await new Promise((r) => setTimeout(r, 500));
      await shot("s3-conflict-bar");
      await click("//button[normalize-space()='Compare']");
      await new Promise((r) => setTimeout(r, 2000));
      await shot("s4-compare");
      await click("//a[@href='/settings']").catch(() => undefined);
      await new Promise((r) => setTimeout(r, 500));
      await click("//*[@role='tab'][normalize-space()='Data']").catch(() => undefined);
      await new Promise((r) => setTimeout(r, 1000));
      await shot("s5-data-conflict");
      await session.end();
    } finally {
      await driver.stop();
      folders.dispose();
    }
  });
});
