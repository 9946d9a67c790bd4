import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { freshUserFolders } from "../support/user-folders";
import { hasDisplay, startWebDriver, waitFor, WebDriverSession } from "../support/real-window";

// A new user's walk with a collection of their own, in the real window:
// import a tree through the system's folder chooser, browse it, follow a
// link between two notes, move a folder, and export the tree again.

const collection: Record<string, string> = {
  "tooling/jest/docs/README.md": "# Jest docs\n\nSee the [API usage](../api/API.MD#usage) and [a missing page](./gone.md).\n",
  "tooling/jest/api/API.MD": `# API\n\n${"Some text about the API.\n\n".repeat(80)}## Usage\n\nCall it.\n`,
  "tooling/jest/CHANGELOG.markdown": "# Changelog\n\n## 1.0.0\n\n- First release\n",
  "tooling/notes.txt": "plain text notes\n",
  "tooling/.git/HEAD.md": "hidden, never imported\n",
};

// The relative path of every file below `root`.
function filesBelow(root: string, relative = ""): string[] {
  return readdirSync(path.join(root, relative), { withFileTypes: true }).flatMap((entry) => {
    const inner = path.join(relative, entry.name);
    return entry.isDirectory() ? filesBelow(root, inner) : [inner];
  });
}

// Answers the system's folder chooser as a user would: types the folder's
// path into it and presses Enter.
async function chooseFolder(title: string, folder: string) {
  const window = await waitFor(async () => {
    try {
      return execFileSync("xdotool", ["search", "--name", `^${title}$`], { encoding: "utf8" }).trim().split("\n")[0] || undefined;
    } catch {
      return undefined;
    }
  }, `the chooser "${title}"`);
  // The dialog maps before it takes keys.
  await new Promise((resolve) => setTimeout(resolve, 1000));
  execFileSync("xdotool", ["windowfocus", "--sync", window]);
  // From the home folder's listing (the recent files' view takes no path).
  execFileSync("xdotool", ["key", "--clearmodifiers", "alt+Home"]);
  await new Promise((resolve) => setTimeout(resolve, 500));
  execFileSync("xdotool", ["key", "--clearmodifiers", "ctrl+l"]);
  await new Promise((resolve) => setTimeout(resolve, 300));
  execFileSync("xdotool", ["type", "--delay", "20", `${folder}/`]);
  await new Promise((resolve) => setTimeout(resolve, 500));
  // The field may offer a completion after the slash: dropped, then Enter
  // goes into the folder and Enter again chooses it.
  execFileSync("xdotool", ["key", "Delete", "Return"]);
  await new Promise((resolve) => setTimeout(resolve, 800));
  execFileSync("xdotool", ["key", "Return"]);
}

describe.skipIf(!hasDisplay)("a collection in the real window", () => {
  const folders = freshUserFolders();
  const outside = mkdtempSync(path.join(os.tmpdir(), "lumra-walk-"));
  afterAll(() => {
    folders.dispose();
    rmSync(outside, { recursive: true, force: true });
  });
  const appDb = path.join(folders.configDir, "app.db");
  const sql = (query: string) => execFileSync("sqlite3", ["-readonly", appDb, query], { encoding: "utf8", stdio: "pipe" }).trim();

  it("imports a tree, follows a link, moves a folder and exports the tree", async () => {
    const source = path.join(outside, "collection");
    for (const [file, text] of Object.entries(collection)) {
      mkdirSync(path.dirname(path.join(source, file)), { recursive: true });
      writeFileSync(path.join(source, file), text);
    }
    const exportTo = path.join(outside, "export");
    mkdirSync(exportTo);

    const driver = await startWebDriver(folders);
    try {
      const session = await WebDriverSession.start(driver.base);
      const shown = (xpath: string, what: string) =>
        waitFor(() => session.execute<boolean>(`return document.evaluate(arguments[0], document, null, 9, null).singleNodeValue ? true : undefined`, xpath), what);
      // Clicks once the element is there: the page draws after its data.
      const click = async (xpath: string) => {
        await shown(xpath, xpath);
        await session.click(xpath);
      };
      const dataTab = async () => {
        await click("//a[@href='/settings']");
        await click("//*[@role='tab'][normalize-space()='Data']");
      };

      // Import: the chosen folder's subfolders become the tree.
      await shown("//section[@aria-label='Folders'][@aria-busy='false']", "the folder panel");
      await dataTab();
      await click("//button[normalize-space()='Import notes…']");
      await chooseFolder("Choose a folder to import", source);
      await shown("//*[@data-data-outcome='imported']", "the import's summary");
      const tree = "SELECT f.name || ' in ' || ifnull(p.name, '-') FROM folders AS f LEFT JOIN folders AS p ON p.id = f.parent_id ORDER BY f.name";
      expect(sql(tree).split("\n")).toEqual([
        "tooling in -",
        "tooling/jest in tooling",
        "tooling/jest/api in tooling/jest",
        "tooling/jest/docs in tooling/jest",
      ]);
      expect(sql("SELECT count(*) FROM note")).toBe("4");
      expect(sql("SELECT group_concat(title || ifnull(file_extension, '.md'), ' ') FROM (SELECT * FROM note ORDER BY title)")).toBe(
        "API.MD CHANGELOG.markdown README.md notes.txt",
      );

      // Browse: open the folders down to the README and show its preview.
      await click("//a[@href='/']");
      for (const name of ["tooling", "tooling/jest", "tooling/jest/docs"]) {
        await click(`//*[@title='${name}']//button[@aria-expanded]`);
      }
      await click("//button[normalize-space()='README']");
      await click("//button[normalize-space()='Preview']");

      // Follow the link: the other note opens, scrolled to its heading.
      await click("//a[normalize-space()='API usage']");
      await shown("//header//h1[normalize-space()='API']", "the linked note");
      const headingOnScreen = () =>
        session.execute<boolean>(`
          const heading = [...document.querySelectorAll("[data-testid=markdown-preview] h2")].find((h) => h.textContent === "Usage");
          if (!heading) return undefined;
          const box = heading.getBoundingClientRect();
          const view = heading.closest("[data-testid=markdown-preview]").getBoundingClientRect();
          return box.top >= view.top - 1 && box.top < view.bottom ? true : undefined;`);
      await waitFor(headingOnScreen, "the heading Usage on screen");

      // Move the api folder to the top level with the Move-to dialog.
      await click("//*[@title='tooling/jest/api']//button[@aria-label='Folder options']");
      await click("//*[normalize-space()='Move to…'][self::button or @role='menuitem']");
      await session.type("//*[@role='dialog']//input", "Top");
      await session.type("//*[@role='dialog']//input", "\uE007");
      await waitFor(async () => sql("SELECT name FROM folders WHERE name LIKE '%api'") === "api" || undefined, "the moved folder");

      // Export: the tree comes back as directories, each file under its own name.
      await dataTab();
      await click("//button[normalize-space()='Export notes…']");
      await chooseFolder("Choose a folder for the export", exportTo);
      await shown("//*[@data-data-outcome='exported']", "the export's summary");
      const [written] = readdirSync(exportTo);
      expect(filesBelow(path.join(exportTo, written)).sort()).toEqual([
        "api/API.MD",
        "tooling/jest/CHANGELOG.markdown",
        "tooling/jest/docs/README.md",
        "tooling/notes.txt",
      ]);
      expect(readFileSync(path.join(exportTo, written, "api/API.MD"), "utf8")).toBe(collection["tooling/jest/api/API.MD"]);
      await session.end();
    } finally {
      await driver.stop();
    }
  });
});
