import { execFile } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { promisify } from "node:util";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startGitPair, type GitPair } from "../support/git-remote";
import { syncNamesBinary } from "../support/paths";
import { waitFor } from "../support/real-window";
import { conflictCopies, inetSockets, startSyncthingPair, waitForFile, type SyncthingPair } from "../support/syncthing";

const run = promisify(execFile);

interface NameClass {
  path: string;
  kind: string;
  original: string;
}

// What Lumra's names classifier makes of each path.
async function classify(...paths: string[]): Promise<NameClass[]> {
  const { stdout } = await run(syncNamesBinary, paths);
  return JSON.parse(stdout) as NameClass[];
}

describe("Syncthing, two instances on loopback", () => {
  let pair: SyncthingPair;
  beforeAll(async () => {
    pair = await startSyncthingPair();
  });
  afterAll(async () => {
    await pair?.stop();
  });

  it("carries a note written on one side to the other, but never our temporary file", async () => {
    // Our temporary name first: a write caught between its temporary file
    // and the rename must not reach the other machine.
    const temporary = (await run(syncNamesBinary, ["--temporary"])).stdout.trim();
    writeFileSync(path.join(pair.a.folder, temporary), "half a note");
    writeFileSync(path.join(pair.a.folder, "Borrowing.md"), "# Borrowing\n");
    await pair.rescan();
    expect(await waitForFile(pair.b.folder, "Borrowing.md")).toBe("# Borrowing\n");
    const known = async (file: string) => {
      try {
        await pair.a.rest("GET", `/rest/db/file?folder=${pair.folderId}&file=${encodeURIComponent(file)}`);
        return true;
      } catch {
        return false;
      }
    };
    expect(await known("Borrowing.md")).toBe(true);
    expect(await known(temporary)).toBe(false);
    expect((await classify(temporary))[0].kind).toBe("ignored");

    // Nothing but loopback: no discovery, relay or NAT socket, no UDP at all.
    for (const instance of [pair.a, pair.b]) {
      const sockets = inetSockets(instance.pid);
      expect(sockets.length).toBeGreaterThan(0);
      expect(sockets.filter((socket) => !socket.loopback || socket.protocol.startsWith("udp"))).toEqual([]);
    }
  });

  it("keeps both texts of a concurrent edit, the loser as a conflict copy we recognise", async () => {
    writeFileSync(path.join(pair.a.folder, "Lifetimes.md"), "base\n");
    await pair.rescan();
    await waitForFile(pair.b.folder, "Lifetimes.md", "base\n");
    await pair.disconnect();
    writeFileSync(path.join(pair.a.folder, "Lifetimes.md"), "edited on a\n");
    writeFileSync(path.join(pair.b.folder, "Lifetimes.md"), "edited on b\n");
    await pair.rescan();
    await pair.reconnect();
    await pair.rescan();

    const settled = async (folder: string) => {
      const copies = conflictCopies(folder);
      return copies.length === 1 ? copies[0] : undefined;
    };
    const copyA = await waitFor(() => settled(pair.a.folder), "a conflict copy on a");
    const copyB = await waitFor(() => settled(pair.b.folder), "a conflict copy on b");
    await waitForFile(pair.b.folder, copyA.relative, copyA.text);
    expect(copyB).toEqual(copyA);
    const winner = readFileSync(path.join(pair.a.folder, "Lifetimes.md"), "utf8");
    expect([winner, copyA.text].sort()).toEqual(["edited on a\n", "edited on b\n"]);
    await waitForFile(pair.b.folder, "Lifetimes.md", winner);

    expect(await classify(copyA.relative)).toEqual([
      { path: copyA.relative, kind: "conflict_copy", original: "Lifetimes.md" },
    ]);
  });
});

describe("git, a bare repository and two clones", () => {
  let pair: GitPair;
  beforeAll(async () => {
    pair = await startGitPair();
  });
  afterAll(async () => {
    await pair?.stop();
  });

  it("carries a note across and leaves both texts of a conflicting edit reachable", async () => {
    writeFileSync(path.join(pair.a.dir, "Traits.md"), "one\ntwo\nthree\n");
    expect(await pair.a.commit("Add a note")).toBe(true);
    await pair.a.push();
    expect(await pair.b.pull()).toEqual([]);
    expect(readFileSync(path.join(pair.b.dir, "Traits.md"), "utf8")).toBe("one\ntwo\nthree\n");

    // Edits apart merge by themselves.
    writeFileSync(path.join(pair.a.dir, "Traits.md"), "ONE\ntwo\nthree\n");
    await pair.a.commit("Edit the first line");
    await pair.a.push();
    writeFileSync(path.join(pair.b.dir, "Traits.md"), "one\ntwo\nTHREE\n");
    await pair.b.commit("Edit the last line");
    expect(await pair.b.pull()).toEqual([]);
    expect(readFileSync(path.join(pair.b.dir, "Traits.md"), "utf8")).toBe("ONE\ntwo\nTHREE\n");
    await pair.b.push();
    expect(await pair.a.pull()).toEqual([]);

    // The same line on both sides: a conflict, with both texts at hand.
    writeFileSync(path.join(pair.a.dir, "Traits.md"), "ONE\nfrom a\nTHREE\n");
    await pair.a.commit("a edits the middle");
    await pair.a.push();
    writeFileSync(path.join(pair.b.dir, "Traits.md"), "ONE\nfrom b\nTHREE\n");
    await pair.b.commit("b edits the middle");
    expect(await pair.b.pull()).toEqual(["Traits.md"]);
    const marked = readFileSync(path.join(pair.b.dir, "Traits.md"), "utf8");
    expect(marked).toMatch(/^<{7} /m);
    expect(marked).toContain("from a\n");
    expect(marked).toContain("from b\n");
    expect(await pair.b.theirs("Traits.md")).toBe("ONE\nfrom a\nTHREE\n");
    expect((await classify("Traits.md", ".git/MERGE_HEAD")).map((found) => found.kind)).toEqual(["note", "ignored"]);
  });
});
