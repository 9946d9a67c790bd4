import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import path from "node:path";
import type { UserFolders } from "../../tests/e2e/support/user-folders";
import { waitFor, WebDriverSession } from "../../tests/e2e/support/real-window";

// A first window creates the database; the notes then go into a folder
// "Bench" with sqlite3 while the program is closed, so no figure carries
// their trip through the bridge.
export async function benchFolder(driverBase: string, folders: UserFolders, notes: { title: string; text: string }[]) {
  const first = await WebDriverSession.start(driverBase);
  await waitFor(
    () => first.execute<boolean>("return !!document.querySelector(\"[aria-label='Folders'][aria-busy='false']\") || undefined"),
    "the folder panel",
  );
  await first.end();
  const inserts = notes.map(({ title, text }, index) => {
    const file = path.join(folders.root, `note-${index}.md`);
    writeFileSync(file, text);
    return `INSERT INTO note (title, content, date_created, folder_id) SELECT '${title}', CAST(readfile('${file}') AS TEXT), datetime('now'), id FROM folders;`;
  });
  execFileSync("sqlite3", [
    path.join(folders.configDir, "app.db"),
    "INSERT INTO folders (name, date_created) VALUES ('Bench', datetime('now'));" + inserts.join(""),
  ]);
}
