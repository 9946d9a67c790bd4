/// <reference types="vite/client" />
import refractor, { type Grammar } from "refractor/core";
import { grammarAliases } from "./grammar-aliases";

// Every grammar of Prism's collection is its own chunk, fetched the first
// time a block names it. Grammars pull in the grammars they extend.
const grammarModules = import.meta.glob<{ default: Grammar }>("../../../node_modules/refractor/lang/*.js");

const loaders = new Map(
  Object.entries(grammarModules).map(([path, load]) => [path.slice(path.lastIndexOf("/") + 1, -".js".length), load]),
);

const pending = new Map<string, Promise<void>>();

// The component that serves a language name: exact and case-sensitive, so
// "Bash" and "sh" find nothing.
export function grammarComponent(name: string): string | undefined {
  if (loaders.has(name)) return name;
  return Object.hasOwn(grammarAliases, name) ? grammarAliases[name] : undefined;
}

export function isGrammarReady(name: string): boolean {
  return refractor.registered(name);
}

// Settles once the grammar is registered, or has failed to load; a failure
// leaves blocks of that language uncoloured, as for an unknown name.
export function loadGrammar(component: string): Promise<void> {
  let loading = pending.get(component);
  if (!loading) {
    const load = loaders.get(component);
    loading = load
      ? load().then(
          (module) => refractor.register(module.default),
          (error: unknown) => console.warn(`Grammar ${component} did not load:`, error),
        )
      : Promise.resolve();
    pending.set(component, loading);
  }
  return loading;
}

const gatherings = new Map<string, Promise<unknown>>();

// Settles once every grammar that serves one of `names` is registered, or
// gives nothing when they all are. The same set gives the same promise.
export function grammarsArriving(names: Iterable<string>): Promise<unknown> | undefined {
  const missing = [...new Set([...names].filter((name) => !isGrammarReady(name)).map(grammarComponent))]
    .filter((component): component is string => component !== undefined)
    .sort();
  if (missing.length === 0) return undefined;
  const key = missing.join(" ");
  let gathering = gatherings.get(key);
  if (!gathering) {
    gathering = Promise.all(missing.map(loadGrammar));
    gatherings.set(key, gathering);
  }
  return gathering;
}

export const grammarCount = loaders.size;
