import { execFileSync } from "node:child_process";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { seriousFindings } from "../support/axe";
import { WorkspacePage } from "../support/pages/workspace-page";
import { uiSession } from "../support/ui-session";

const session = uiSession();

// Reads the database file the way any other program would.
function sqlite(query: string): string {
  const file = path.join(session.devhost.folders.configDir, "app.db");
  return execFileSync("sqlite3", [file, query], { encoding: "utf8" }).trim();
}

// Every test works on the same app.db; each names its folders after itself.
describe("notes workspace", () => {
  it("starts empty, with app.db migrated on first display", async () => {
    const home = await session.page(WorkspacePage);
    await home.openHome();
    expect(await home.folderNames()).toEqual([]);
    await expect.poll(() => home.editorHeading()).toBe("No Note Selected");
    expect(sqlite("SELECT version, success FROM _lumra_migrations ORDER BY version")).toBe("1|1\n2|1\n3|1\n4|1\n5|1\n6|1\n7|1\n8|1\n9|1\n10|1\n11|1\n12|1\n13|1\n14|1");
  });

  it("creates, renames and deletes notes and folders through the dialogs, and reads the same back after a reload", async () => {
    const home = await session.page(WorkspacePage);
    await home.openHome();
    await home.addFolder("  Recipes  ");
    await home.addFolder("Scripts");
    await home.dialog.waitFor({ state: "detached" });
    await home.createNote("Recipes", "Bread");
    await home.createNote("Recipes", "Soup");
    await home.createNote("Scripts", "deploy.sh");
    expect(await home.noteTitles("Recipes")).toEqual(["Bread", "Soup"]);

    await home.renameNote("Soup", "  Tomato soup ");
    await home.deleteNote("Bread");
    await home.selectNote("deploy.sh");
    await expect.poll(() => home.editorHeading()).toBe("deploy.sh");

    await home.reloadHome();
    expect(await home.folderNames()).toEqual(expect.arrayContaining(["Recipes", "Scripts"]));
    expect(await home.noteTitles("Recipes")).toEqual([]);
    await home.expandFolder("Recipes");
    await home.expandFolder("Scripts");
    expect([await home.noteTitles("Recipes"), await home.noteTitles("Scripts")]).toEqual([["Tomato soup"], ["deploy.sh"]]);
    await expect.poll(() => home.editorHeading()).toBe("No Note Selected");

    await home.deleteFolder("Scripts");
    await home.reloadHome();
    expect(await home.folderNames()).not.toContain("Scripts");
  });

  it("saves the editor's draft with Ctrl+S into the database, and shows it again after a reload", async () => {
    const home = await session.page(WorkspacePage);
    await home.openHome();
    await home.addFolder("Saved");
    await home.createNote("Saved", "draft");
    await home.selectNote("draft");
    await home.writeAndSave("# Kept\n\nacross reloads");
    await expect.poll(() => sqlite("SELECT content FROM note WHERE title = 'draft'")).toBe("# Kept\n\nacross reloads");

    await home.reloadHome();
    await home.expandFolder("Saved");
    await home.selectNote("draft");
    await expect.poll(() => home.editorSourceText()).toBe("# Kept\n\nacross reloads");
  });

  it("refuses a duplicate folder name and an empty one in the dialog, and accepts another letter case", async () => {
    const home = await session.page(WorkspacePage);
    await home.openHome();
    await home.addFolder("Journal");
    await home.dialog.waitFor({ state: "detached" });

    for (const [typed, message] of [
      [" Journal ", "A folder with this name already exists"],
      ["   ", "Folder name cannot be empty"],
    ]) {
      await home.addFolder(typed);
      await home.dialog.getByRole("alert").waitFor();
      expect(await home.dialogError()).toBe(message);
      await home.pressInDialog("Cancel");
    }
    await home.addFolder("journal");
    await home.dialog.waitFor({ state: "detached" });
    expect((await home.folderNames()).filter((name) => name.toLowerCase() === "journal")).toEqual(["Journal", "journal"]);
  });

  it("deletes a folder's notes with it, also in the database file", async () => {
    const home = await session.page(WorkspacePage);
    await home.openHome();
    await home.addFolder("Doomed");
    await home.createNote("Doomed", "one");
    await home.createNote("Doomed", "two");
    await home.selectNote("two");
    const folderId = sqlite("SELECT id FROM folders WHERE name = 'Doomed'");
    expect(sqlite(`SELECT title FROM note WHERE folder_id = ${folderId} ORDER BY id`)).toBe("one\ntwo");

    await home.deleteFolder("Doomed");
    await expect.poll(() => home.editorHeading()).toBe("No Note Selected");
    expect(sqlite(`SELECT count(*) FROM note WHERE folder_id = ${folderId}`)).toBe("0");
    expect(sqlite("SELECT count(*) FROM folders WHERE name = 'Doomed'")).toBe("0");
  });

  it("places the folder menu 40px per position below the list's top and closes it on a press elsewhere", async () => {
    const home = await session.page(WorkspacePage);
    await home.openHome();
    for (const name of ["Menu A", "Menu B", "Menu C"]) await home.addFolder(name);
    await home.dialog.waitFor({ state: "detached" });
    await home.createNote("Menu A", "tall");
    const position = (await home.folderNames()).indexOf("Menu C");

    await home.openFolderMenu("Menu C");
    expect(await home.menuOffset()).toBe(position * 40 + 56);
    await home.page.mouse.click(900, 400);
    expect(await home.menu.count()).toBe(0);
  });

  it("reads everything again, all collapsed and no note open, after a visit to the settings page", async () => {
    const home = await session.page(WorkspacePage);
    await home.openHome();
    await home.addFolder("Visited");
    await home.createNote("Visited", "kept");
    await home.selectNote("kept");
    const folderId = sqlite("SELECT id FROM folders WHERE name = 'Visited'");
    sqlite(`INSERT INTO note (title, content, date_created, folder_id) VALUES ('written elsewhere', '', datetime('now', '+1 second'), ${folderId})`);

    await home.goTo("Settings");
    await home.goTo("Home");
    await home.waitUntilLoaded();
    expect(await home.noteTitles("Visited")).toEqual([]);
    await expect.poll(() => home.editorHeading()).toBe("No Note Selected");
    await home.expandFolder("Visited");
    expect(await home.noteTitles("Visited")).toEqual(["kept", "written elsewhere"]);
  });

  it.each(["light", "dark"])("has no serious accessibility findings with menus and dialogs open, %s", async (appearance) => {
    const home = await session.page(WorkspacePage);
    await home.page.addInitScript((value) => localStorage.setItem("theme", value), appearance);
    await home.openHome();
    await home.addFolder(`Checked ${appearance}`);
    await home.createNote(`Checked ${appearance}`, "note");
    await home.selectNote("note");
    await home.openNoteMenu("note");
    await home.openFolderMenu(`Checked ${appearance}`);
    expect(await seriousFindings(home.page)).toEqual([]);
    await home.choose("Create Note");
    await home.fillDialog("   ");
    await home.pressInDialog("Create");
    await home.dialog.getByRole("alert").waitFor();
    expect(await seriousFindings(home.page)).toEqual([]);
  });

  // Closed, the column once left its right 80 px on screen with clipped
  // names; open, it covered the sidebar that the navigation toggle brings out.
  it("slides the folder column in on a narrow window, beside the sidebar", async () => {
    const home = await session.page(WorkspacePage, { width: 600 });
    await home.openHome();
    const edges = async () => {
      await home.settle();
      const box = (await home.column.boundingBox())!;
      return { left: box.x, right: box.x + box.width };
    };
    expect((await edges()).right).toBeLessThanOrEqual(0);
    await home.panelToggle.click();
    expect(await edges()).toEqual({ left: 80, right: 368 });
    expect(await home.panelToggle.getAttribute("aria-label")).toBe("Close menu");
    await home.page.getByRole("button", { name: "Show navigation" }).click();
    const sidebar = (await home.page.locator("#navigation-sidebar").boundingBox())!;
    await home.settle();
    expect((await edges()).left).toBeGreaterThanOrEqual(sidebar.x + sidebar.width);
  });
});
