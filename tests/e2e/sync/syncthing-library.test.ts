import { expect, it, describe } from "vitest";
import { conflictCopies } from "../support/syncthing";
import { syncthingLink, type Machine } from "../support/two-machines";
import { librarySyncScenarios } from "./library-scenarios";

// Two machines whose sync folders a Syncthing pair on loopback keeps in
// step, by itself: an edit on both sides while the pair is apart leaves
// Syncthing's conflict copy, which Lumra merges or marks.
describe("two machines joined by Syncthing", () => {
  const { machines } = librarySyncScenarios(syncthingLink);

  it("marks a note whose conflict copy arrives, and a resolve on one machine clears it on both", async () => {
    const { a, b, link } = machines();
    const idA = await a.createNote("copies", "Traits", "trait Shape\nimpl Shape\n");
    await machines().carry("a", { under: ["copies"] });
    await b.until(async () => (await b.noteAt("copies", "Traits"))?.content === "trait Shape\nimpl Shape\n", "the note");
    const idB = (await b.noteAt("copies", "Traits"))!.id;
    await b.writtenOut(["copies"]);
    await link.apart();
    await a.save(idA, "trait Shape: Debug\nimpl Shape\n");
    await b.save(idB, "trait Shape: Clone\nimpl Shape\n");
    await a.writtenOut(["copies"]);
    await b.writtenOut(["copies"]);
    await link.together();

    const copyOf = (folder: string) => conflictCopies(folder).filter((copy) => copy.relative.startsWith("copies/Traits.sync-conflict-"));
    const marked = async (machine: Machine, id: number) => {
      await machine.until(async () => copyOf(machine.folder).length > 0, "Syncthing's conflict copy");
      await machine.until(async () => (await machine.status()).conflict_ids.includes(id), "the note to be marked");
      return machine.conflict(id);
    };
    const labels = [(await marked(a, idA)).theirs_label, (await marked(b, idB)).theirs_label];
    expect(labels.some((label) => label.includes(".sync-conflict-"))).toBe(true);

    const resolved = "trait Shape: Debug + Clone\nimpl Shape\n";
    const status = await a.resolve(idA, resolved);
    expect(status.conflict_ids).not.toContain(idA);
    expect(await a.note(idA)).toMatchObject({ content: resolved, change_reason: "merged" });
    for (const [machine, id] of [[a, idA], [b, idB]] as const) {
      await machine.until(async () => copyOf(machine.folder).length === 0, "the conflict copy to be gone");
      await machine.until(async () => (await machine.note(id))?.content === resolved, "the resolved text");
      await machine.until(async () => !(await machine.status()).conflict_ids.includes(id), "the mark to clear");
      await machine.writtenOut(["copies"]);
    }
  }, 180_000);
});
