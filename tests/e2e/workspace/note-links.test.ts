import { describe, expect, it } from "vitest";
import { invoke } from "../support/bridge";
import { WorkspacePage } from "../support/pages/workspace-page";
import { uiSession } from "../support/ui-session";

const session = uiSession();
const APP = "sqlite:app.db";

// A package tree as an import leaves it: "pkg", "pkg/src" and "pkg/docs"
// nested, each note named after its file.
const filler = Array.from({ length: 60 }, (_, at) => `Paragraph ${at} of the reference.`).join("\n\n");
const notes: [folder: string, title: string, content: string][] = [
  ["pkg/src", "Guide", "Read [the API](../docs/API.md#error-codes) first, or [nothing](../docs/Gone.md)."],
  ["pkg/docs", "API", `# API\n\n${filler}\n\n## Error codes\n\nE1 means late.\n\n${filler}`],
];

async function seedTree(home: WorkspacePage) {
  const run = (query: string, values: unknown[] = []) => invoke(home.page, "plugin:sql|execute", { db: APP, query, values });
  await run("INSERT INTO folders (name, date_created) VALUES ('pkg', datetime('now'))");
  for (const path of ["pkg/src", "pkg/docs"]) {
    await run("INSERT INTO folders (name, parent_id, date_created) SELECT $1, id, datetime('now') FROM folders WHERE name = 'pkg'", [path]);
  }
  for (const [folder, title, content] of notes) {
    await run("INSERT INTO note (title, content, date_created, folder_id) SELECT $1, $2, datetime('now'), id FROM folders WHERE name = $3", [
      title,
      content,
      folder,
    ]);
  }
}

describe("links between notes", () => {
  it("open the linked note in another folder at its heading; a link to a missing note says so and goes nowhere", async () => {
    const home = await session.page(WorkspacePage);
    await home.openHome();
    await seedTree(home);
    await home.reloadHome();

    // The switcher narrows by folder path too.
    await home.page.keyboard.press("Control+p");
    const switcher = home.page.getByRole("dialog", { name: "Go to note" });
    await switcher.getByRole("combobox").fill("src guide");
    expect(await switcher.getByRole("option").allTextContents()).toEqual(["Guidepkg/src"]);
    await home.page.keyboard.press("Enter");
    await expect.poll(() => home.editorHeading()).toBe("Guide");
    await home.page.getByRole("button", { name: "Preview", exact: true }).click();
    const preview = home.page.getByTestId("markdown-preview");

    const missing = preview.getByRole("link", { name: "nothing" });
    expect(await missing.getAttribute("data-note-link")).toBe("missing");
    expect(await missing.getAttribute("title")).toBe("Note not found");
    const address = home.page.url();
    await missing.click();
    await expect.poll(() => home.page.getByRole("status").filter({ hasText: "not in the library" }).count()).toBe(1);
    expect(home.page.url()).toBe(address);
    expect(await home.editorHeading()).toBe("Guide");

    await preview.getByRole("link", { name: "the API" }).click();
    await expect.poll(() => home.editorHeading()).toBe("API");
    expect(home.page.url()).toBe(address);
    // The heading is at the top of the preview, far below its first screen.
    const headingTop = () =>
      preview.evaluate((box) => {
        const heading = [...box.querySelectorAll("h2")].find((element) => element.textContent === "Error codes");
        return heading ? Math.round(heading.getBoundingClientRect().top - box.getBoundingClientRect().top) : null;
      });
    await expect.poll(headingTop).toBeLessThan(40);
    expect(await preview.evaluate((box) => box.scrollTop)).toBeGreaterThan(500);
  });
});
