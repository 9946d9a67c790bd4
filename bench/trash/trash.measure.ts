import { copyFileSync, existsSync, renameSync, rmSync } from "node:fs";
import { medianOfRuns } from "../support/figures";
import { seededLibrary, sqlite } from "../library/library-files";
import { baselineBuild, currentBuild, inBothEngines, interactiveProbe, type Build, type Open } from "../library/program-pages";

// The Trash view over 10,000 deleted notes of 2 KB: the library of 10,000
// notes with every note moved into one folder, which is then deleted (the
// schema's triggers move each note to the Trash, as a deletion in the panel
// does). From a click on the Trash entry of the folder column to the first
// rows drawn with the view interactive, and a Restore click to its row gone,
// in Chromium through the devhost and in the real window. With
// LUMRA_BASELINE (an earlier build folder) that build takes turns with this
// one, two rounds each, on the same load.

const RUNS = 5;
const TIMEOUT_MS = 120_000;

async function trashLibrary(): Promise<string> {
  const library = await seededLibrary({ folders: 1000, notesPerFolder: 10 });
  const file = library.replace(/\.db$/, "-trash.db");
  if (existsSync(file)) return file;
  const partial = `${file}.partial`;
  rmSync(partial, { force: true });
  copyFileSync(library, partial);
  const started = Date.now();
  sqlite(
    partial,
    "INSERT INTO folders (name, date_created) VALUES ('everything', datetime('now')); " +
      "UPDATE note SET folder_id = (SELECT id FROM folders WHERE name = 'everything'); " +
      "DELETE FROM folders WHERE name = 'everything'; VACUUM;",
  );
  console.log(`moved ${sqlite(partial, "SELECT count(*) FROM note_trash")} notes to the Trash in ${((Date.now() - started) / 1000).toFixed(0)} s`);
  renameSync(partial, file);
  return file;
}

interface TrashTimes {
  shown: number;
  restored: number;
  count: string;
}

// In the page: the click on the Trash entry to the frame after the view's
// rows are drawn with its database handle set, then Restore on the first
// row to the frame after it is gone.
const trashProbe = `async () => {
  const until = (check) => new Promise((resolve, reject) => {
    const started = performance.now();
    const look = () => (check() ? resolve() : performance.now() - started > ${TIMEOUT_MS} ? reject(new Error("timed out")) : requestAnimationFrame(look));
    look();
  });
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
  const start = performance.now();
  document.querySelector("a[data-trash-link]").click();
  await until(() => document.querySelector("[role=list][aria-busy=false] [data-trash-note]"));
  await frame();
  const shown = performance.now() - start;
  const count = document.querySelector("[data-trash-count]").getAttribute("data-trash-count");
  const first = document.querySelector("[data-trash-note]");
  const id = first.getAttribute("data-trash-note");
  const restoreStart = performance.now();
  first.querySelector("button").click();
  await until(() => !document.querySelector('[data-trash-note="' + id + '"]'));
  await frame();
  return { shown, restored: performance.now() - restoreStart, count };
}`;

async function timesOf(build: Build, library: string, open: Open): Promise<TrashTimes[]> {
  const page = await open(build, library);
  try {
    const times: TrashTimes[] = [];
    // The first round warms the engine's caches; then RUNS measured ones.
    for (let run = 0; run <= RUNS; run++) {
      await page.navigate();
      await page.run(interactiveProbe(TIMEOUT_MS));
      const measured = await page.run<TrashTimes>(trashProbe);
      if (run > 0) times.push(measured);
    }
    return times;
  } finally {
    await page.close();
  }
}

async function measureTrash(where: string, open: Open) {
  const library = await trashLibrary();
  console.log(`Trash entries in the library: ${sqlite(library, "SELECT count(*) FROM note_trash")}, notes: ${sqlite(library, "SELECT count(*) FROM note")}`);
  const builds = baselineBuild ? [baselineBuild, currentBuild] : [currentBuild];
  const times = new Map<Build, TrashTimes[]>(builds.map((build) => [build, []]));
  for (let round = 0; round < builds.length; round++) {
    for (const build of builds) times.get(build)!.push(...(await timesOf(build, library, open)));
  }
  for (const build of builds) {
    const measured = times.get(build)!;
    console.log(`Trash of ${measured[0].count} entries, ${where}, ${build.name}: click to rows drawn and interactive ${medianOfRuns(measured.map((t) => t.shown))}`);
    console.log(`Trash, ${where}, ${build.name}: Restore click to its row gone ${medianOfRuns(measured.map((t) => t.restored))}`);
  }
}

inBothEngines("Trash of 10,000 entries", TIMEOUT_MS, measureTrash);
