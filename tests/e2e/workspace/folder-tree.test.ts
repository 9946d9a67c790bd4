import { execFileSync } from "node:child_process";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { WorkspacePage } from "../support/pages/workspace-page";
import { uiSession } from "../support/ui-session";

const session = uiSession();

function sqlite(query: string): string {
  const file = path.join(session.devhost.folders.configDir, "app.db");
  return execFileSync("sqlite3", [file, query], { encoding: "utf8" }).trim();
}

// Every test works on the same app.db; each names its folders after itself.
describe("the folder tree", () => {
  it("makes folders inside folders, moves one with everything below it, and refuses one into its own child", async () => {
    const home = await session.page(WorkspacePage);
    await home.openHome();
    await home.addFolder("tooling");
    await home.addFolder("archive");
    await home.dialog.waitFor({ state: "detached" });
    await home.addFolderInside("tooling", "jest");
    await home.dialog.waitFor({ state: "detached" });
    await home.expandFolder("tooling");
    await home.addFolderInside("tooling/jest", "docs");
    await home.dialog.waitFor({ state: "detached" });
    await home.createNote("tooling/jest/docs", "api");

    // A slash in the last part is refused; the name already there too.
    for (const [typed, message] of [
      ["a/b", "A folder inside another cannot have “/” in its name"],
      ["jest", "A folder with this name already exists"],
    ]) {
      await home.addFolderInside("tooling", typed);
      // The error line is shared and outlives Cancel: wait for this one.
      await expect.poll(() => home.dialogError()).toBe(message);
      await home.pressInDialog("Cancel");
    }
    expect(sqlite("SELECT name, coalesce(parent_id, '-') FROM folders ORDER BY id")).toBe(
      `tooling|-\narchive|-\ntooling/jest|${sqlite("SELECT id FROM folders WHERE name = 'tooling'")}\ntooling/jest/docs|${sqlite("SELECT id FROM folders WHERE name = 'tooling/jest'")}`,
    );
    expect(await home.folderTree()).toEqual(["tooling", "  tooling/jest", "    tooling/jest/docs", "archive"]);

    // Into its own child: the row says no while dragged over, the dialog says why.
    expect(await home.dropRefusedOn("tooling", "tooling/jest/docs")).toBe(true);
    await home.moveTo({ folder: "tooling" }, "docs");
    await home.dialog.getByRole("alert").waitFor();
    expect(await home.dialogError()).toBe("A folder cannot be moved into itself or into a folder inside it");
    await home.pressInDialog("Cancel");

    await home.dragFolder("tooling/jest", "archive");
    await home.folderRow("archive/jest/docs").waitFor();
    expect(sqlite("SELECT name FROM folders ORDER BY id")).toBe("tooling\narchive\narchive/jest\narchive/jest/docs");
    expect(sqlite("SELECT f.name FROM note JOIN folders AS f ON f.id = note.folder_id WHERE title = 'api'")).toBe("archive/jest/docs");

    await home.moveTo({ folder: "archive/jest" }, "top level");
    await home.dialog.waitFor({ state: "detached" });
    await home.reloadHome();
    expect(await home.folderTree()).toEqual(["tooling", "archive", "jest"]);
    await home.expandFolder("jest");
    expect(await home.folderTree()).toEqual(["tooling", "archive", "jest", "  jest/docs"]);
  });

  it("moves a note through the Move-to dialog, and a folder's deletion names and takes everything below it", async () => {
    const home = await session.page(WorkspacePage);
    await home.openHome();
    await home.addFolder("Doomed tree");
    await home.addFolder("Keeper");
    await home.dialog.waitFor({ state: "detached" });
    await home.addFolderInside("Doomed tree", "branch");
    await home.dialog.waitFor({ state: "detached" });
    await home.expandFolder("Doomed tree");
    await home.createNote("Doomed tree", "root note");
    await home.createNote("Doomed tree/branch", "leaf one");
    await home.createNote("Doomed tree/branch", "leaf two");
    await home.moveTo({ note: "leaf two" }, "keep");
    await home.dialog.waitFor({ state: "detached" });
    expect(await home.noteTitles("Keeper")).toEqual(["leaf two"]);
    expect(sqlite("SELECT f.name FROM note JOIN folders AS f ON f.id = note.folder_id WHERE title = 'leaf two'")).toBe("Keeper");

    await home.openFolderMenu("Doomed tree");
    await home.choose("Delete Folder");
    expect(await home.dialog.locator("li").allTextContents()).toEqual(["Notes moved to the Trash: 2", "Subfolders deleted with it: 1"]);
    await home.pressInDialog("Delete");
    await home.folderRow("Doomed tree").waitFor({ state: "detached" });
    expect(sqlite("SELECT count(*) FROM folders WHERE name LIKE 'Doomed tree%'")).toBe("0");
    expect(sqlite("SELECT group_concat(title) FROM note WHERE title IN ('root note', 'leaf one', 'leaf two')")).toBe("leaf two");
  });

  it("makes a note with New note or Ctrl+Shift+N and opens it ready to type", async () => {
    const home = await session.page(WorkspacePage);
    await home.openHome();
    await home.addFolder("Inbox");
    await home.dialog.waitFor({ state: "detached" });
    await home.toggleFolder("Inbox");

    await home.newNoteButton.click();
    await expect.poll(() => home.editorHeading()).toBe("Untitled Note");
    await home.page.locator("[data-source-editor][data-ready] .cm-content:focus").waitFor();
    await home.page.keyboard.type("first words");
    await home.page.keyboard.press("Control+s");
    await expect.poll(() => sqlite("SELECT content FROM note WHERE title = 'Untitled Note' ORDER BY id DESC LIMIT 1")).toBe("first words");

    await home.page.keyboard.press("Escape");
    await home.page.keyboard.press("Control+Shift+N");
    await expect.poll(() => sqlite("SELECT count(*) FROM note WHERE title = 'Untitled Note'")).toBe("2");
    // The new, empty note is open (not the first one still focused) before typing.
    await expect.poll(() => home.editorSourceText()).toBe("");
    await home.page.locator("[data-source-editor][data-ready] .cm-content:focus").waitFor();
    await home.page.keyboard.type("second");
    await expect.poll(() => home.editorSourceText()).toBe("second");
    expect(await home.noteTitles("Inbox")).toEqual(["Untitled Note", "Untitled Note"]);
  });
});
