import { spawnSync } from "node:child_process";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { buildDir, repoRoot } from "../support/paths";

// The desktop entry and the AppStream metainfo (as configured into the build
// folder) pass the validators that software centres and lintian rely on.
const validators = [
  { file: "desktop entry", command: "desktop-file-validate", args: [path.join(repoRoot, "packaging/com.app.lumra.desktop")] },
  {
    file: "metainfo",
    command: "appstreamcli",
    args: ["validate", "--no-net", path.join(buildDir, "packaging/com.app.lumra.metainfo.xml")],
  },
];

describe("desktop integration files", () => {
  it.each(validators)("$file validates", ({ command, args }) => {
    const run = spawnSync(command, args, { encoding: "utf8" });
    expect(run.status, `${run.stdout}${run.stderr}`).toBe(0);
  });
});
