import { median, medianOfRuns } from "../support/figures";
import { LIBRARY_SIZES, noteCount, seededLibrary, threeMigrationLibrary } from "./library-files";
import {
  baselineBuild,
  currentBuild,
  inBothEngines,
  loadProbe,
  type Build,
  type LoadTimes,
  type Open,
  type ProgramPage,
} from "./program-pages";

// Navigation to the home screen over a library of 2 KB notes: until every
// folder is listed, until the panel is interactive (the database handle
// set) and until every note is in, in Chromium through the devhost and in the real window; then the
// page's heap and the window's process tree beside the same program over an
// empty library. The previous main (LUMRA_BASELINE) runs interleaved with
// this one where it finishes in reasonable time.

const RUNS = 5;
// The baseline reads notes with one select per folder: ~35 s at 10,000.
const BASELINE_MAX_NOTES = 10_000;
const TIMEOUT_MS = 240_000;
const SETTLE_MS = 5000;

// LUMRA_BENCH_NOTES=100000 keeps to one size.
const measuredSizes = process.env.LUMRA_BENCH_NOTES
  ? LIBRARY_SIZES.filter((size) => String(noteCount(size)) === process.env.LUMRA_BENCH_NOTES)
  : LIBRARY_SIZES;

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

interface Memory {
  heapMb?: number;
  rssMb?: number;
}

async function settledMemory(page: ProgramPage): Promise<Memory> {
  await sleep(SETTLE_MS);
  return { heapMb: await page.heapMb(), rssMb: page.rssMb() };
}

const memoryText = (memory: Memory, empty: Memory | undefined) =>
  [
    memory.heapMb !== undefined && `page JS heap ${memory.heapMb.toFixed(1)} MiB (empty library ${empty?.heapMb?.toFixed(1)} MiB)`,
    memory.rssMb !== undefined && `process tree RSS ${memory.rssMb.toFixed(0)} MB (empty library ${empty?.rssMb?.toFixed(0)} MB)`,
  ]
    .filter(Boolean)
    .join(", ");

async function measureLoads(where: string, open: Open) {
  const builds = [...(baselineBuild ? [baselineBuild] : []), currentBuild];
  const empty = new Map<Build, Memory>();
  for (const build of builds) {
    const page = await open(build, undefined);
    try {
      // The yardstick: this build over an empty library.
      if (build === currentBuild) {
        const times: LoadTimes[] = [];
        for (let run = 0; run < RUNS; run++) {
          await page.navigate();
          times.push(await page.run<LoadTimes>(loadProbe(build, 0, TIMEOUT_MS)));
        }
        console.log(`library empty, ${where}: folders listed ${medianOfRuns(times.map((t) => t.listed))}`);
        console.log(`library empty, ${where}: interactive ${medianOfRuns(times.map((t) => t.interactive))}`);
      }
      empty.set(build, await settledMemory(page));
    } finally {
      await page.close();
    }
  }

  for (const size of measuredSizes) {
    const notes = noteCount(size);
    const compared = builds.filter((build) => build === currentBuild || notes <= BASELINE_MAX_NOTES);
    const programs: { build: Build; page: ProgramPage; times: LoadTimes[] }[] = [];
    try {
      for (const build of compared) {
        const library = build === currentBuild ? await seededLibrary(size) : await threeMigrationLibrary(size);
        programs.push({ build, page: await open(build, library), times: [] });
      }
      // Opening was the warm-up; then the programs take turns.
      for (let run = 0; run < RUNS; run++) {
        for (const program of programs) {
          await program.page.navigate();
          program.times.push(await program.page.run<LoadTimes>(loadProbe(program.build, size.folders, TIMEOUT_MS)));
        }
      }
      for (const { build, page, times } of programs) {
        const label = `library ${notes} notes, ${where}${build === currentBuild ? "" : `, ${build.name}`}`;
        console.log(`${label}: folders listed ${medianOfRuns(times.map((t) => t.listed))}`);
        console.log(`${label}: interactive ${medianOfRuns(times.map((t) => t.interactive))}`);
        console.log(`${label}: every note in ${medianOfRuns(times.map((t) => t.notesIn))}`);
        const late = times.filter((t) => t.late).length;
        if (late) console.log(`${label}: in ${late} runs a signal held when the probe started (those times are upper bounds)`);
        console.log(`${label}: ${memoryText(await settledMemory(page), empty.get(build))}`);
      }
      const [baseline, current] = [programs.find((p) => p.build !== currentBuild), programs.find((p) => p.build === currentBuild)!];
      if (baseline) {
        const ratio = (pick: (t: LoadTimes) => number) => (median(baseline.times.map(pick)) / median(current.times.map(pick))).toFixed(1);
        console.log(
          `library ${notes} notes, ${where}: baseline / new medians: folders listed ${ratio((t) => t.listed)}x, interactive ${ratio((t) => t.interactive)}x`,
        );
      }
    } finally {
      for (const { page } of programs) await page.close();
    }
  }
}

inBothEngines("library load", TIMEOUT_MS, measureLoads);
