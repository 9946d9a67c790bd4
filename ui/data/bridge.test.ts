import { afterEach, describe, expect, it } from "vitest";
import { invokeCommand } from "./bridge";

describe("invokeCommand", () => {
  afterEach(() => {
    delete window.__HOST_BRIDGE__;
  });

  // The host reads calls as UTF-8 JSON: one lone surrogate anywhere would
  // make it refuse the whole call, a save with it.
  it.each([
    ["a lone high surrogate", { content: "a\uD83Db" }, { content: "a\uFFFDb" }],
    ["a lone low surrogate at the end", { query: "x\uDE00" }, { query: "x\uFFFD" }],
    ["one in a list of values", { values: ["ok", 1, "\uD800", null] }, { values: ["ok", 1, "\uFFFD", null] }],
    ["one in a nested record and key", { rows: [{ "k\uDC00": "v" }] }, { rows: [{ "k\uFFFD": "v" }] }],
    ["a whole pair, kept", { content: "smile \uD83D\uDE00" }, { content: "smile \uD83D\uDE00" }],
  ])("sends %s as well-formed text", async (_, args, sent) => {
    let received: unknown;
    window.__HOST_BRIDGE__ = {
      invoke: async (_command, given) => {
        received = given;
        return null;
      },
    };
    await invokeCommand("plugin:sql|execute", args);
    expect(received).toEqual(sent);
  });

  it("hands well-formed arguments over as they are", async () => {
    const args = { query: "SELECT $1", values: ["plain", 2] };
    let received: unknown;
    window.__HOST_BRIDGE__ = {
      invoke: async (_command, given) => {
        received = given;
        return null;
      },
    };
    await invokeCommand("plugin:sql|select", args);
    expect(received).toBe(args);
  });
});
