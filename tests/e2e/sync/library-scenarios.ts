import { statSync } from "node:fs";
import path from "node:path";
import type { Browser } from "playwright-core";
import { afterAll, beforeAll, expect, it } from "vitest";
import { launchBrowser } from "../support/browser";
import {
  listing,
  sideOfMarkers,
  startTwoMachines,
  type Link,
  type Machine,
  type TwoMachines,
} from "../support/two-machines";

// The library scenarios that hold whatever engine joins the two sync
// folders: each does something on one machine through its page's bridge
// and waits, with a timeout, for the other machine's library to show it.
// The engine's own part (Syncthing carries by itself, git is committed,
// pushed and pulled by the test as the user's script would) is the link's.

// Edits answered on one machine, and those of them that the other machine
// never gave back (as its text, a version or a side of a conflict), counted
// over the suite and printed at its end: a figure of the sync's benches.
export const lostEdits = { answered: 0, lost: 0 };

// Counts the edits (each known by a line only it wrote) that `machine`
// cannot give back for the note.
async function countLost(machine: Machine, noteId: number, lines: string[]): Promise<void> {
  lostEdits.answered += lines.length;
  const texts = await machine.reachableTexts(noteId).catch(() => [] as string[]);
  lostEdits.lost += lines.filter((line) => !texts.some((text) => text.includes(line))).length;
}

// Whether `text` can still be had from `texts`: as one of them, or as one
// side of a text that holds both between merge markers.
function reachable(text: string, texts: string[]): boolean {
  return texts.some((found) => found === text || sideOfMarkers(found, "ours") === text || sideOfMarkers(found, "theirs") === text);
}

async function lostTexts(machine: Machine, noteId: number, wanted: string[]): Promise<string[]> {
  const texts = await machine.reachableTexts(noteId);
  return wanted.filter((text) => !reachable(text, texts));
}

const inode = (machine: Machine, relative: string) => statSync(path.join(machine.folder, relative)).ino;

export function librarySyncScenarios(startLink: () => Promise<Link>): { machines: () => TwoMachines } {
  let browser: Browser;
  let machines: TwoMachines;

  beforeAll(async () => {
    browser = await launchBrowser();
    machines = await startTwoMachines(await startLink(), browser);
  }, 180_000);

  afterAll(async () => {
    console.log(`lost edits (${machines?.link.engine}): ${lostEdits.lost} of ${lostEdits.answered} answered`);
    await machines?.stop();
    await browser?.close();
  });

  // A failure says what each sync folder held.
  const explained = async (work: () => Promise<void>) => {
    try {
      await work();
    } catch (error) {
      const folders = (["a", "b"] as const)
        .map((side) => `--- ${side}: ${machines.link.folders[side]}\n${listing(machines.link.folders[side])}`)
        .join("\n");
      throw new Error(`${(error as Error).message}\n${folders}`);
    }
  };

  // Each change made on A to a note that both machines have; B must show it
  // on the same note (its id on B unchanged, so its history stays).
  const first = "# Pinning\n\nA pinned value never moves.\n";
  const changes: {
    does: string;
    onA: (a: Machine, idA: number, title: string, top: string) => Promise<void>;
    onB: (b: Machine, idB: number, title: string, top: string) => Promise<boolean>;
    texts: string[]; // B gives each of them back for the note
  }[] = [
    {
      does: "saves a new text",
      onA: (a, idA) => a.save(idA, "# Pinning\n\nA pinned value never moves in memory.\n"),
      onB: async (b, idB) => {
        const note = await b.note(idB);
        return note?.content === "# Pinning\n\nA pinned value never moves in memory.\n" && note.change_reason === "changed outside";
      },
      texts: [first, "# Pinning\n\nA pinned value never moves in memory.\n"],
    },
    {
      does: "renames it (its file is renamed, not written anew)",
      onA: async (a, idA, title, top) => {
        const before = inode(a, `${top}/async/${title}.md`);
        await a.rename(idA, `${title} renamed`);
        await a.writtenOut([top]);
        expect(inode(a, `${top}/async/${title} renamed.md`)).toBe(before);
      },
      onB: async (b, idB, title) => (await b.note(idB))?.title === `${title} renamed`,
      texts: [first],
    },
    {
      does: "moves it to the parent folder (its file is moved)",
      onA: async (a, idA, title, top) => {
        const before = inode(a, `${top}/async/${title}.md`);
        await a.move(idA, top);
        await a.writtenOut([top]);
        expect(inode(a, `${top}/${title}.md`)).toBe(before);
      },
      onB: async (b, idB, _title, top) => (await b.note(idB))?.folder === top,
      texts: [first],
    },
    {
      does: "deletes it (B's note goes to B's Trash)",
      onA: (a, idA) => a.remove(idA),
      onB: async (b, idB) => (await b.note(idB)) === undefined && (await b.inTrash(idB)),
      texts: [first],
    },
  ];

  for (const [index, change] of changes.entries()) {
    it(`shows on B what A does when it creates a note in a nested folder and ${change.does}`, () =>
      explained(async () => {
        const { a, b } = machines;
        // Each its own folders, so that one's fault does not show in the next.
        const top = `rust ${index + 1}`;
        const title = "Pinning";
        const idA = await a.createNote(`${top}/async`, title, first);
        await machines.carry("a", { under: [top] });
        lostEdits.answered += 2;
        const arrived = await b
          .until(async () => {
            const note = await b.noteAt(`${top}/async`, title);
            return note?.content === first && note;
          }, "the new note")
          .catch((error) => {
            lostEdits.lost += 2;
            throw error;
          });
        const [parent] = await b.select<{ name: string }>(
          "SELECT p.name FROM folders AS f JOIN folders AS p ON p.id = f.parent_id WHERE f.name = $1",
          [`${top}/async`],
        );
        expect(parent?.name).toBe(top);
        await b.writtenOut([top]);

        await change.onA(a, idA, title, top);
        await machines.carry("a", { under: [top] });
        await b.until(() => change.onB(b, arrived.id, title, top), `to show what A did when it ${change.does}`).catch((error) => {
          lostEdits.lost += 1;
          throw error;
        });
        // B's folder follows: the old path gone, nothing left behind.
        await b.writtenOut([top]);
        expect(await lostTexts(b, arrived.id, change.texts)).toEqual([]);
      }), 120_000);
  }

  // Both sides edit the note while the engine cannot carry anything, then
  // the engine carries A's folder to B, `onB` waits for what B makes of it,
  // and the engine carries B's folder back. The note's ids on each side go
  // into `ids` as soon as they are known.
  async function editApart(
    texts: { folder: string; base: string; onA: string; onB: string },
    ids: { idA: number; idB: number },
    onB: (idB: number) => Promise<unknown>,
  ) {
    const { a, b, link } = machines;
    const under = [texts.folder];
    const idA = (ids.idA = await a.createNote(texts.folder, "Lines", texts.base));
    await machines.carry("a", { under });
    const { id: idB } = await b.until(async () => {
      const note = await b.noteAt(texts.folder, "Lines");
      return note?.content === texts.base && note;
    }, "the note to arrive");
    ids.idB = idB;
    await b.writtenOut(under);
    await link.apart();
    await a.save(idA, texts.onA);
    await b.save(idB, texts.onB);
    await a.writtenOut(under);
    await b.writtenOut(under);
    await link.together();
    // A's folder was written out before the engine could touch it.
    await machines.carry("a", { writtenOut: false });
    await onB(idB);
    await machines.carry("b", { writtenOut: false });
  }

  it("merges edits of different lines made on both sides at once, on both", () =>
    explained(async () => {
      const { a, b, link } = machines;
      const base = "one\ntwo\nthree\nfour\nfive\n";
      const merged = "ONE\ntwo\nthree\nfour\nFIVE\n";
      const texts = { folder: "merge", base, onA: "ONE\ntwo\nthree\nfour\nfive\n", onB: "one\ntwo\nthree\nfour\nFIVE\n" };
      const ids = { idA: 0, idB: 0 };
      try {
        await editApart(texts, ids, (idB) =>
          b.until(async () => (await b.note(idB))?.content === merged, "the merged text").then(() => b.writtenOut(["merge"])),
        );
        for (const [machine, id] of [[a, ids.idA], [b, ids.idB]] as const) {
          await machine.until(async () => (await machine.note(id))?.content === merged, "the merged text");
          expect((await machine.status()).conflict_ids).not.toContain(id);
        }
      } finally {
        if (ids.idB) await countLost(b, ids.idB, ["ONE"]);
        if (ids.idA) await countLost(a, ids.idA, ["FIVE"]);
      }
      const { idA, idB } = ids;
      // git merges the file itself, and Lumra takes the result as a change
      // from outside; with Syncthing's conflict copy Lumra merges.
      if (link.engine === "syncthing") {
        const reasons = [...(await a.reasons(idA)), ...(await b.reasons(idB))];
        expect(reasons).toContain("merged");
      }
      await a.writtenOut(["merge"]);
      await b.writtenOut(["merge"]);
    }), 180_000);

  it("keeps both texts of an edit of the same line on both sides, on both machines", () =>
    explained(async () => {
      const { a, b, link } = machines;
      const onA = "alpha\nbeta from a\ngamma\n";
      const onB = "alpha\nbeta from b\ngamma\n";
      const bothReachable = (machine: Machine, id: number) =>
        machine.until(async () => (await lostTexts(machine, id, [onA, onB])).length === 0, "both texts to be reachable");
      const ids = { idA: 0, idB: 0 };
      try {
        await editApart({ folder: "clash", base: "alpha\nbeta\ngamma\n", onA, onB }, ids, (idB) => bothReachable(b, idB));
        await bothReachable(a, ids.idA);
      } finally {
        if (ids.idB) await countLost(b, ids.idB, ["beta from a"]);
        if (ids.idA) await countLost(a, ids.idA, ["beta from b"]);
      }
      const { idA, idB } = ids;
      for (const [machine, id] of [[a, idA], [b, idB]] as const) {
        if (link.engine === "syncthing") {
          // Syncthing leaves a conflict copy, which Lumra marks.
          const status = await machine.until(async () => {
            const found = await machine.status();
            return found.conflict_ids.includes(id) && found;
          }, "the note to be marked");
          expect(status.conflicts).toBe(status.conflict_ids.length);
          const texts = await machine.conflict(id);
          expect([texts.ours, texts.theirs].sort()).toEqual([onA, onB]);
          expect(texts.theirs_label).not.toBe("");
        }
      }
    }), 180_000);

  it("brings every one of 1,000 notes made at once on A to B", () =>
    explained(async () => {
      const { a, b } = machines;
      const folderId = await a.folderId("bulk");
      // One statement, as a plain shell or an import would write them.
      await a.execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) " +
          "INSERT INTO note (title, content, date_created, folder_id) " +
          "SELECT printf('Note %04d', i), printf('# Note %04d\n\nBody of note %d.\n', i, i), datetime('now'), $1 FROM n",
        [folderId],
      );
      await a.writtenOut(["bulk"], 240_000);
      await machines.carry("a", { under: ["bulk"] });
      lostEdits.answered += 1000;
      await b.until(async () => (await b.notesIn("bulk")).length >= 1000, "1,000 notes in bulk", 240_000).catch((error) => {
        return b.notesIn("bulk").then((arrived) => {
          lostEdits.lost += 1000 - arrived.length;
          throw error;
        });
      });
      const arrived = await b.notesIn("bulk");
      expect(arrived.map((note) => [note.title, note.content])).toEqual(
        Array.from({ length: 1000 }, (_, k) => {
          const title = `Note ${String(k + 1).padStart(4, "0")}`;
          return [title, `# ${title}\n\nBody of note ${k + 1}.\n`];
        }),
      );
      await b.writtenOut(["bulk"], 120_000);
    }), 600_000);

  // A kill falls anywhere in a save's way to the file (before the write,
  // between the file's rename and the record of it, after): a few rounds
  // make each more likely to be met.
  it("loses no answered save when A is killed in the middle of saving, round after round", () =>
    explained(async () => {
      const { a, b } = machines;
      const count = 8;
      const rounds = 3;
      const ids: number[] = [];
      for (let i = 0; i < count; i++) ids.push(await a.createNote("crash", `Saved ${i}`, `note ${i}, created\n`));
      await machines.carry("a", { under: ["crash"] });
      await b.until(async () => (await b.notesIn("crash")).length === count, "the notes to arrive");
      const titles = new Map(ids.map((id, i) => [`Saved ${i}`, id]));

      let k = 0;
      for (let round = 1; round <= rounds; round++) {
        // Saves one after the other, round the notes, until A is killed.
        const answered = new Map<number, string>();
        const inFlight = { id: 0, text: "" };
        const saving = (async () => {
          for (; ; k++) {
            inFlight.id = ids[k % count];
            inFlight.text = `note ${k % count}, save ${k}\n`;
            try {
              await a.save(inFlight.id, inFlight.text);
            } catch {
              return;
            }
            answered.set(inFlight.id, inFlight.text);
          }
        })();
        await a.until(async () => answered.size === count && answered, "saves to every note");
        await new Promise((resolve) => setTimeout(resolve, Math.random() * 500));
        await a.devhost.kill();
        await saving;
        await a.restart(true);

        // A keeps each note's last answered save, or the one on its way.
        const expected = new Map<number, string>();
        for (const id of ids) {
          const now = (await a.note(id))?.content;
          const candidates = [answered.get(id), ...(inFlight.id === id ? [inFlight.text] : [])];
          expect(candidates, `round ${round}`).toContain(now);
          expected.set(id, now!);
        }
        lostEdits.answered += count;
        try {
          await machines.carry("a", { under: ["crash"] });
          await b.until(async () => {
            const notes = await b.notesIn("crash");
            return notes.length === count && notes.every((note) => note.content === expected.get(titles.get(note.title)!));
          }, `every answered save of round ${round}`);
        } catch (error) {
          const notes = await b.notesIn("crash");
          lostEdits.lost += [...expected].filter(([id, text]) => {
            const i = ids.indexOf(id);
            return notes.find((note) => note.title === `Saved ${i}`)?.content !== text;
          }).length;
          const { conflict_ids } = await a.status();
          throw new Error(`round ${round}: ${(error as Error).message} (A's conflicts after its restart: ${JSON.stringify(conflict_ids)})`);
        }
        await b.writtenOut(["crash"]);
      }
    }), 240_000);

  return { machines: () => machines };
}
