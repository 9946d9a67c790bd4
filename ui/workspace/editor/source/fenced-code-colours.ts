import { syntaxTree, type LanguageDescription } from "@codemirror/language";
import { RangeSetBuilder, StateEffect } from "@codemirror/state";
import { Decoration, type DecorationSet, type EditorView, ViewPlugin, type ViewUpdate } from "@codemirror/view";
import { highlightTree, type Highlighter } from "@lezer/highlight";

// Colours the code of the fenced blocks on screen by their language. Each
// block is parsed on its own, when it comes into view or changes, rather
// than the Markdown parser carrying every block's code in its tree: that
// walks the whole note again at every key stroke, tens of milliseconds in
// a megabyte.

const languageArrived = StateEffect.define<null>();

const marks = new Map<string, Decoration>();
const markOf = (classes: string) => {
  let mark = marks.get(classes);
  if (!mark) marks.set(classes, (mark = Decoration.mark({ class: classes })));
  return mark;
};

// A block's coloured tokens, from its start: offsets, then the mark.
type Tokens = (number | Decoration)[];

// Coloured blocks by language and text (the most recently used kept); a key
// stroke parses only the block it changed.
const colouredBlocks = new Map<string, Tokens>();
const colouredBlocksKept = 500;

function tokensOf(language: LanguageDescription, code: string, highlighter: Highlighter): Tokens {
  const key = `${language.name}\u0000${code}`;
  let tokens = colouredBlocks.get(key);
  if (tokens) {
    colouredBlocks.delete(key);
  } else {
    const found: Tokens = [];
    highlightTree(language.support!.language.parser.parse(code), highlighter, (from, to, classes) => found.push(from, to, markOf(classes)));
    tokens = found;
    if (colouredBlocks.size >= colouredBlocksKept) colouredBlocks.delete(colouredBlocks.keys().next().value!);
  }
  colouredBlocks.set(key, tokens);
  return tokens;
}

export function fencedCodeColours(languageOf: (info: string) => LanguageDescription | null, highlighter: Highlighter) {
  return ViewPlugin.fromClass(
    class {
      decorations: DecorationSet;

      constructor(readonly view: EditorView) {
        this.decorations = this.build();
      }

      update(update: ViewUpdate) {
        if (
          update.docChanged ||
          update.viewportChanged ||
          syntaxTree(update.startState) !== syntaxTree(update.state) ||
          update.transactions.some((tr) => tr.effects.some((effect) => effect.is(languageArrived)))
        )
          this.decorations = this.build();
      }

      build(): DecorationSet {
        const { state } = this.view;
        const builder = new RangeSetBuilder<Decoration>();
        let drawnTo = 0;
        for (const { from, to } of this.view.visibleRanges) {
          syntaxTree(state).iterate({
            from,
            to,
            enter: (node) => {
              if (node.name !== "FencedCode") return undefined;
              const info = node.node.getChild("CodeInfo");
              const texts = node.node.getChildren("CodeText");
              if (!info || !texts.length || node.from < drawnTo) return false;
              const language = languageOf(state.sliceDoc(info.from, info.to));
              if (!language) return false;
              if (!language.support) {
                void language.load().then(() => {
                  if (this.view.dom.isConnected) this.view.dispatch({ effects: languageArrived.of(null) });
                });
                return false;
              }
              const start = texts[0].from;
              const tokens = tokensOf(language, state.sliceDoc(start, texts[texts.length - 1].to), highlighter);
              // Only the part on screen gets its marks.
              for (let index = 0; index < tokens.length; index += 3) {
                const tokenFrom = start + (tokens[index] as number);
                const tokenTo = start + (tokens[index + 1] as number);
                if (tokenTo <= from) continue;
                if (tokenFrom >= to) break;
                builder.add(tokenFrom, tokenTo, tokens[index + 2] as Decoration);
              }
              drawnTo = node.to;
              return false;
            },
          });
        }
        return builder.finish();
      }
    },
    { decorations: (plugin) => plugin.decorations },
  );
}
