import { medianOfRuns } from "../support/figures";
import { LIBRARY_SIZES, noteCount, seededLibrary } from "./library-files";
import { baselineBuild, currentBuild, inBothEngines, type Open } from "./program-pages";

// Search over a library of 2 KB notes: from a keystroke in the search field
// to that query's results being drawn, for words the seed plants (see
// seed-library.mjs), and the last keystroke of a word typed a letter at a
// time; and the Go to note box (Ctrl+P), from a keystroke to its list
// drawn. One pass over every query warms up; then RUNS passes are timed.
// LUMRA_BENCH_NOTES=10000 keeps to one size; with LUMRA_BASELINE set, the
// earlier build is measured too, after this one.

const RUNS = 5;
const QUERIES = [
  ["rare word", "quetzalcoatl"],
  ["common word", "the"],
  ["code identifier", "useEffect"],
  ["code identifier", "std::vector"],
  ["3-letter fragment", "vec"],
  ["folder and word", "Folder 00500 quetzalcoatl"],
  ["two words", "hook useEffect"],
] as const;
const SWITCHER_QUERIES = [
  ["title prefix", "ka"],
  ["title word", "lomi"],
  ["letters in order", "kmr"],
  ["folder and title", "folder 00500 ka"],
] as const;
const TYPED = "useEffect";
// About 120 words a minute.
const KEYSTROKE_GAP_MS = 100;
const TIMEOUT_MS = 240_000;

// In the page: what a keystroke does to the field, as React sees it, and a
// wait for the results element to name the query.
const searchField = `
  const field = document.querySelector("input[type='search']");
  if (!field) throw new Error("no search field");
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
  const type = (text) => {
    setValue.call(field, text);
    field.dispatchEvent(new Event("input", { bubbles: true }));
  };
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  const drawn = async (text, since) => {
    const shown = () => [...document.querySelectorAll("[data-search-results]")].some((e) => e.getAttribute("data-query") === text);
    while (!shown()) {
      if (performance.now() - since > 60000) throw new Error("no results drawn for " + text);
      await frame();
    }
    return performance.now() - since;
  };
  // Back to the folder list, and let it draw before the next query.
  const clear = async () => {
    type("");
    await frame();
    await frame();
    await new Promise((resolve) => setTimeout(resolve, 200));
  };
  field.focus();
`;

const queryProbe = (queries: readonly string[]) => `async () => {
  ${searchField}
  const times = [];
  for (const query of ${JSON.stringify(queries)}) {
    const start = performance.now();
    type(query);
    times.push(await drawn(query, start));
    await clear();
  }
  return times;
}`;

const typingProbe = (word: string) => `async () => {
  ${searchField}
  const first = performance.now();
  for (let length = 1; length < ${word.length}; length++) {
    type(${JSON.stringify(word)}.slice(0, length));
    await new Promise((resolve) => setTimeout(resolve, ${KEYSTROKE_GAP_MS}));
  }
  const last = performance.now();
  type(${JSON.stringify(word)});
  const lastMs = await drawn(${JSON.stringify(word)}, last);
  const wholeMs = performance.now() - first;
  await clear();
  return { lastMs, wholeMs };
}`;

// The Go to note box: each query typed into it, timed to the next frame
// (the list is drawn in the input event itself).
const switcherProbe = (queries: readonly string[]) => `async () => {
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  window.dispatchEvent(new KeyboardEvent("keydown", { key: "p", ctrlKey: true, bubbles: true }));
  let field;
  while (!(field = document.querySelector("[role='dialog'] input[role='combobox']"))) await frame();
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
  const times = [];
  for (const query of ${JSON.stringify(queries)}) {
    await frame();
    const start = performance.now();
    setValue.call(field, query);
    field.dispatchEvent(new Event("input", { bubbles: true }));
    await frame();
    times.push(performance.now() - start);
    setValue.call(field, "");
    field.dispatchEvent(new Event("input", { bubbles: true }));
  }
  field.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
  await frame();
  return times;
}`;

const measuredSizes = process.env.LUMRA_BENCH_NOTES
  ? LIBRARY_SIZES.filter((size) => String(noteCount(size)) === process.env.LUMRA_BENCH_NOTES)
  : LIBRARY_SIZES;

async function measureSearch(where: string, open: Open) {
  for (const build of baselineBuild ? [baselineBuild, currentBuild] : [currentBuild])
    for (const size of measuredSizes) await measureBuild(where, open, build, size);
}

async function measureBuild(where: string, open: Open, build: typeof currentBuild, size: (typeof LIBRARY_SIZES)[number]) {
  {
    const page = await open(build, await seededLibrary(size));
    try {
      const queries = QUERIES.map(([, query]) => query);
      const times: number[][] = queries.map(() => []);
      const typing: { lastMs: number; wholeMs: number }[] = [];
      const switcher: number[][] = SWITCHER_QUERIES.map(() => []);
      for (let run = 0; run <= RUNS; run++) {
        const pass = await page.run<number[]>(queryProbe(queries));
        const typed = await page.run<{ lastMs: number; wholeMs: number }>(typingProbe(TYPED));
        const switched = await page.run<number[]>(switcherProbe(SWITCHER_QUERIES.map(([, query]) => query)));
        if (run === 0) continue;
        pass.forEach((ms, i) => times[i].push(ms));
        typing.push(typed);
        switched.forEach((ms, i) => switcher[i].push(ms));
      }
      const label = `library ${noteCount(size)} notes, ${where}, ${build.name}`;
      SWITCHER_QUERIES.forEach(([kind, query], i) =>
        console.log(`${label}: go to note "${query}" (${kind}) keystroke to list drawn ${medianOfRuns(switcher[i])}`),
      );
      QUERIES.forEach(([kind, query], i) => console.log(`${label}: search "${query}" (${kind}) keystroke to results ${medianOfRuns(times[i])}`));
      console.log(
        `${label}: typing "${TYPED}" a letter every ${KEYSTROKE_GAP_MS} ms, last keystroke to results ${medianOfRuns(typing.map((t) => t.lastMs))}; ` +
          `first keystroke to the whole word's results ${medianOfRuns(typing.map((t) => t.wholeMs))}`,
      );
    } finally {
      await page.close();
    }
  }
}

inBothEngines("library search", TIMEOUT_MS, measureSearch);
