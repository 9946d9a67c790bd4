import { sourceText } from "../source-editor";
import { ShellPage } from "./shell-page";

// The home screen: the folder column with its menus and dialogs, and the
// editor pane beside it.
export class WorkspacePage extends ShellPage {
  readonly column = this.page.getByRole("region", { name: "Folders" });
  readonly dialog = this.page.getByRole("dialog");
  readonly menu = this.page.getByRole("menu");
  readonly folderList = this.column.locator("ul").first();
  // The shell's menu button is the one that controls the sidebar.
  readonly panelToggle = this.page.locator("button[aria-label$=' menu']:not([aria-controls])");

  async openHome() {
    await this.open("/");
    await this.waitUntilLoaded();
  }

  async reloadHome() {
    await this.reload();
    await this.waitUntilLoaded();
  }

  // The column is in use with its folders; the notes follow, and the list
  // is busy until they are in.
  async waitUntilLoaded() {
    await this.page.locator("[aria-label='Folders'][aria-busy='false']").waitFor();
    await this.page.locator("ul[data-folder-count][aria-busy='false']").waitFor({ state: "attached" });
  }

  folderNames(): Promise<string[]> {
    return this.column.locator(".three-dots-button").evaluateAll((buttons) =>
      buttons.map((button) => button.parentElement!.getAttribute("title") ?? ""),
    );
  }

  // Folder rows carry the name as their tooltip; note rows are the list
  // items inside a folder's block.
  folderRow(name: string) {
    return this.column.locator(`[title="${name.replaceAll('"', '\\"')}"]`);
  }

  private noteRow(title: string) {
    return this.column.locator("li li").filter({ has: this.page.getByRole("button", { name: title, exact: true }) });
  }

  async noteTitles(folder: string): Promise<string[]> {
    return this.folderRow(folder).evaluate((row) =>
      [...row.parentElement!.querySelectorAll(":scope > ul > li > button:first-child")].map((title) => title.textContent ?? ""),
    );
  }

  async toggleFolder(name: string) {
    await this.folderRow(name).getByRole("button").first().click();
  }

  async expandFolder(name: string) {
    const toggle = this.folderRow(name).getByRole("button").first();
    if ((await toggle.getAttribute("aria-expanded")) !== "true") await toggle.click();
  }

  async openFolderMenu(name: string) {
    await this.folderRow(name).hover();
    await this.folderRow(name).getByRole("button", { name: "Folder options" }).click();
  }

  async openNoteMenu(title: string) {
    await this.noteRow(title).hover();
    await this.noteRow(title).getByRole("button", { name: "Note options" }).click();
  }

  async choose(entry: string) {
    await this.menu.getByRole("menuitem", { name: entry }).click();
  }

  async selectNote(title: string) {
    await this.noteRow(title).click();
  }

  // Dialogs

  async fillDialog(text: string) {
    await this.dialog.getByRole("textbox").fill(text);
  }

  async pressInDialog(button: "Create" | "Rename" | "Delete" | "Cancel") {
    await this.dialog.getByRole("button", { name: button }).click();
  }

  async dialogError(): Promise<string> {
    return (await this.dialog.getByRole("alert").textContent()) ?? "";
  }

  // Whole user steps, each waiting until the panel shows the outcome.

  async addFolder(name: string) {
    await this.column.getByRole("button", { name: "Add Folder" }).click();
    await this.fillDialog(name);
    await this.page.keyboard.press("Enter");
  }

  async createNote(folder: string, title: string) {
    await this.openFolderMenu(folder);
    await this.choose("Create Note");
    await this.fillDialog(title);
    await this.pressInDialog("Create");
    await this.dialog.waitFor({ state: "detached" });
  }

  async renameNote(title: string, newTitle: string) {
    await this.openNoteMenu(title);
    await this.choose("Rename Note");
    await this.fillDialog(newTitle);
    await this.pressInDialog("Rename");
    await this.dialog.waitFor({ state: "detached" });
  }

  async deleteNote(title: string) {
    await this.openNoteMenu(title);
    await this.choose("Delete Note");
    await this.pressInDialog("Delete");
    await this.dialog.waitFor({ state: "detached" });
    await this.noteRow(title).first().waitFor({ state: "detached" });
  }

  async deleteFolder(name: string) {
    await this.openFolderMenu(name);
    await this.choose("Delete Folder");
    await this.pressInDialog("Delete");
    await this.folderRow(name).waitFor({ state: "detached" });
  }

  // The folder tree

  // The whole paths of the folders shown, top to bottom, each indented by
  // two spaces per level below the top.
  folderTree(): Promise<string[]> {
    return this.column.locator("[data-folder-block]").evaluateAll((blocks) =>
      blocks.map((block) => "  ".repeat(Number(block.getAttribute("aria-level")) - 1) + (block.firstElementChild!.getAttribute("title") ?? "")),
    );
  }

  async addFolderInside(parent: string, name: string) {
    await this.openFolderMenu(parent);
    await this.choose("New Folder Inside");
    await this.fillDialog(name);
    await this.page.keyboard.press("Enter");
  }

  // Opens the Move-to dialog of a folder or a note, narrows it by `filter`
  // and takes the first match with Enter.
  async moveTo(what: { folder: string } | { note: string }, filter: string) {
    if ("folder" in what) await this.openFolderMenu(what.folder);
    else await this.openNoteMenu(what.note);
    await this.choose("Move to…");
    await this.dialog.getByRole("combobox").fill(filter);
    await this.page.keyboard.press("Enter");
  }

  async dragFolder(name: string, onto: string) {
    await this.folderRow(name).dragTo(this.folderRow(onto));
  }

  // Whether the row of `name` shows it cannot take what is being dragged.
  async dropRefusedOn(dragged: string, name: string): Promise<boolean> {
    const source = this.folderRow(dragged);
    const target = this.folderRow(name);
    await source.hover();
    await this.page.mouse.down();
    const box = (await target.boundingBox())!;
    await this.page.mouse.move(box.x + box.width / 2, box.y + box.height / 2, { steps: 5 });
    const refused = (await target.getAttribute("data-drop")) === "refused";
    await this.page.mouse.up();
    return refused;
  }

  readonly newNoteButton = this.column.getByRole("button", { name: "New note", exact: true }).first();

  // The open note's title, or the empty state's heading.
  async editorHeading(): Promise<string> {
    return (await this.page.locator("main section:not([aria-label])").getByRole("heading").first().textContent()) ?? "";
  }

  readonly editorText = this.page.getByRole("textbox", { name: "Markdown source" });

  editorSourceText(): Promise<string | null> {
    return sourceText(this.page);
  }

  async writeAndSave(text: string) {
    await this.editorText.fill(text);
    await this.page.keyboard.press("Control+s");
  }

  // Where the open folder menu sits, from the folder list's top.
  async menuOffset(): Promise<number> {
    const [menu, list] = await Promise.all([this.menu.boundingBox(), this.folderList.boundingBox()]);
    return Math.round(menu!.y - list!.y);
  }

  // Search and the quick switcher

  readonly searchField = this.column.getByRole("combobox", { name: "Search notes" });
  readonly searchResults = this.column.locator("[data-search-results]");

  // Types into the search field and waits for the answer to that text.
  async search(text: string) {
    await this.searchField.fill(text);
    await this.column.locator(`[data-search-results][data-query="${text.replaceAll('"', '\\"')}"]`).waitFor();
  }

  // Each result as "title | folder | excerpt", the marked words in brackets.
  resultLines(): Promise<string[]> {
    return this.searchResults.getByRole("option").evaluateAll((options) =>
      options.map((option) => {
        const [title, folder] = [...option.querySelectorAll("span")].map((span) => span.textContent);
        const excerpt = [...option.querySelector("p")!.childNodes]
          .map((node) => (node.nodeName === "MARK" ? `[${node.textContent}]` : node.textContent))
          .join("");
        return `${title} | ${folder} | ${excerpt}`;
      }),
    );
  }

  async activeResult(): Promise<string> {
    return (await this.searchResults.locator("[role=option][aria-selected=true] span").first().textContent()) ?? "";
  }
}
