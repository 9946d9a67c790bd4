import type { Dialog } from "playwright-core";
import { sourceText } from "../source-editor";
import { ShellPage } from "./shell-page";

// The home screen seen from the note editor: notes are put in the database
// through the page's bridge, then opened from the folder column.
export class EditorPage extends ShellPage {
  // Found apart from its accessible name, which is in the page's language.
  readonly textArea = this.page.locator("[data-source-editor] [role=textbox]");
  readonly saveButton = this.page.getByRole("button", { name: "Save", exact: true });
  readonly preview = this.page.getByTestId("markdown-preview");
  readonly statusBar = this.page.locator("footer");
  // Stands in for both panes when the stored content is no text.
  readonly notTextMessage = this.page.locator("[data-content-not-text]");
  readonly alerts: string[] = [];

  constructor(...args: ConstructorParameters<typeof ShellPage>) {
    super(...args);
    this.page.on("dialog", (dialog: Dialog) => {
      this.alerts.push(dialog.message());
      void dialog.accept();
    });
  }

  // Adds a folder (once) and a note in it; the home screen shows it after
  // the next load.
  async addNote(folder: string, title: string, content: string): Promise<number> {
    return this.page.evaluate(
      async ([folderName, noteTitle, noteContent]) => {
        const bridge = (window as any).__HOST_BRIDGE__;
        const db = await bridge.invoke("plugin:sql|load", { db: "sqlite:app.db" });
        const run = (query: string, values: unknown[]) => bridge.invoke("plugin:sql|execute", { db, query, values });
        await run("INSERT OR IGNORE INTO folders (name, date_created) VALUES ($1, datetime('now'))", [folderName]);
        const [, id] = await run(
          "INSERT INTO note (title, content, date_created, folder_id) SELECT $1, $2, datetime('now'), id FROM folders WHERE name = $3",
          [noteTitle, noteContent, folderName],
        );
        return id as number;
      },
      [folder, title, content] as const,
    );
  }

  async storedContent(id: number): Promise<string> {
    return this.page.evaluate(async (noteId) => {
      const bridge = (window as any).__HOST_BRIDGE__;
      const rows = await bridge.invoke("plugin:sql|select", {
        db: "sqlite:app.db",
        query: "SELECT content FROM note WHERE id = $1",
        values: [noteId],
      });
      return rows[0].content as string;
    }, id);
  }

  async storedDraft(id: number): Promise<string | null> {
    return this.page.evaluate(async (noteId) => {
      const rows = await (window as any).__HOST_BRIDGE__.invoke("plugin:sql|select", {
        db: "sqlite:app.db",
        query: "SELECT content FROM note_draft WHERE note_id = $1",
        values: [noteId],
      });
      return (rows[0]?.content as string) ?? null;
    }, id);
  }

  // The note's row in the panel carries a mark while it holds unsaved text.
  draftMark(title: string) {
    return this.page.locator("li", { has: this.page.getByRole("button", { name: title, exact: true }) }).locator("[data-unsaved-draft]");
  }

  async breakNoteTable() {
    await this.page.evaluate(() =>
      (window as any).__HOST_BRIDGE__.invoke("plugin:sql|execute", {
        db: "sqlite:app.db",
        query: "ALTER TABLE note RENAME TO note_elsewhere",
        values: [],
      }),
    );
  }

  async openNote(folder: string, title: string) {
    const folderRow = this.page.locator(`[title="${folder}"]`);
    await folderRow.waitFor();
    const toggle = folderRow.getByRole("button").first();
    if ((await toggle.getAttribute("aria-expanded")) !== "true") await toggle.click();
    await this.page.getByRole("button", { name: title, exact: true }).click();
    await this.textArea.or(this.preview).or(this.notTextMessage).first().waitFor();
  }

  sourceText(): Promise<string | null> {
    return sourceText(this.page);
  }

  async typeAtEnd(text: string) {
    await this.textArea.click();
    await this.page.keyboard.press("Control+End");
    await this.page.keyboard.type(text);
  }

  async pressSave() {
    await this.page.keyboard.press("Control+s");
  }

  async showPreview() {
    await this.page.getByRole("button", { name: "Preview", exact: true }).click();
    await this.preview.waitFor();
  }

  async showEditor() {
    await this.page.getByRole("button", { name: "Edit", exact: true }).click();
  }

  async chooseTheme(display: string) {
    await this.page.getByRole("button", { name: "Select theme" }).click();
    await this.page.getByRole("button", { name: display, exact: true }).click();
  }

  async headerWordCount(): Promise<string> {
    return (await this.page.locator("header").getByText(/^\d+ words$/).textContent()) ?? "";
  }

  async statusText(): Promise<string> {
    return (await this.statusBar.textContent()) ?? "";
  }

  // Waits until every highlighted block has its colours.
  async waitForHighlighting(blocks: number) {
    await this.page.waitForFunction(
      (count) => document.querySelectorAll("[data-testid=markdown-preview] pre code .token").length > 0 &&
        document.querySelectorAll("[data-testid=markdown-preview] pre > div > code").length === count,
      blocks,
    );
  }
}
