import { readdirSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { grammarAliases } from "./grammar-aliases";
import { grammarComponent, grammarCount, isGrammarReady, loadGrammar } from "./grammars";

const require = createRequire(import.meta.url);
const languageFolder = path.dirname(require.resolve("refractor/lang/css.js"));

describe("grammar collection", () => {
  it("offers the 277 grammars and exactly the aliases they define", () => {
    const aliases: Record<string, string> = {};
    for (const file of readdirSync(languageFolder).filter((name) => name.endsWith(".js"))) {
      const grammar = require(path.join(languageFolder, file)) as { aliases: string[] };
      for (const alias of grammar.aliases) aliases[alias] = file.slice(0, -3);
    }
    expect(grammarCount).toBe(277);
    expect(grammarAliases).toEqual(aliases);
  });

  it.each([
    ["css", "css"],
    ["py", "python"],
    ["shell", "bash"],
    ["html", "markup"],
    ["dockerfile", "docker"],
    ["objc", "objectivec"],
    ["sh", undefined],
    ["Bash", undefined],
    ["text", undefined],
    ["objective", undefined],
    ["constructor", undefined],
    ["toString", undefined],
  ])("finds %j in component %j", (name, component) => {
    expect(grammarComponent(name)).toBe(component);
  });

  it("registers a grammar with its aliases and the grammars it extends", async () => {
    expect(isGrammarReady("kt")).toBe(false);
    await loadGrammar("kotlin");
    expect(["kotlin", "kt", "kts", "clike"].map(isGrammarReady)).toEqual([true, true, true, true]);
  });
});
