import { createElement, use, type CSSProperties, type ReactNode } from "react";
import { createStyleObject } from "react-syntax-highlighter/dist/esm/create-element";
import SyntaxHighlighter from "react-syntax-highlighter/dist/esm/prism-light";
import { grammarComponent, isGrammarReady, loadGrammar } from "./grammars";
import type { SyntaxColourTheme } from "./resolve-syntax-theme";
import { useNearViewport } from "./viewport";

interface TokenNode {
  type: string;
  tagName?: string;
  value?: string | number;
  properties?: { className?: string[]; style?: CSSProperties };
  children?: TokenNode[];
}

// What the library's own renderer works out again for every token: the class
// names that the theme's selectors use, and the style of a class list.
const themeLookups = new WeakMap<SyntaxColourTheme, { themeClasses: Set<string>; styles: Map<string, CSSProperties> }>();

function lookupsFor(theme: SyntaxColourTheme) {
  let lookups = themeLookups.get(theme);
  if (!lookups) {
    const themeClasses = new Set(Object.keys(theme).flatMap((selector) => selector.split(".")));
    lookups = { themeClasses, styles: new Map() };
    themeLookups.set(theme, lookups);
  }
  return lookups;
}

function renderToken(node: TokenNode, key: number, theme: SyntaxColourTheme): ReactNode {
  if (node.type === "text") return node.value;
  const { themeClasses, styles } = lookupsFor(theme);
  const classes = node.properties?.className ?? [];
  const ownStyle = node.properties?.style;
  const listed = classes.join(" ");
  let style = ownStyle ? undefined : styles.get(listed);
  if (!style) {
    style = createStyleObject(classes, { ...ownStyle }, theme);
    if (!ownStyle) styles.set(listed, style);
  }
  const kept = [...(classes.includes("token") ? ["token"] : []), ...classes.filter((name) => !themeClasses.has(name))];
  return createElement(
    node.tagName ?? "span",
    { key, className: kept.join(" ") || undefined, style },
    node.children?.map((child, index) => renderToken(child, index, theme)),
  );
}

// Draws the lines as the library's renderer does, with the per-token style
// work done once per theme; on a long note it was most of the drawing.
function tokenRenderer(theme: SyntaxColourTheme) {
  return ({ rows }: { rows: TokenNode[] }) => rows.map((row, index) => renderToken(row, index, theme));
}

// The published themes size their blocks each their own way (0.9em, 1em,
// 13px, or not at all, leaving it to the typographic preset, with which the
// sizes compound), from about 10 to 13 px. In the preview's frame every
// theme takes the frame's one code size and leaves the spacing around the
// block to it; colours stay as published.
const framedThemes = new WeakMap<SyntaxColourTheme, SyntaxColourTheme>();
const blockRecord = 'pre[class*="language-"]';
const codeRecord = 'code[class*="language-"]';

export function framedTheme(theme: SyntaxColourTheme): SyntaxColourTheme {
  let framed = framedThemes.get(theme);
  if (!framed) {
    const sized = { fontSize: "inherit", lineHeight: "inherit" };
    framed = {
      ...theme,
      [blockRecord]: { ...theme[blockRecord], ...sized, margin: 0 },
      [codeRecord]: { ...theme[codeRecord], ...sized },
    };
    framedThemes.set(theme, framed);
  }
  return framed;
}

// A fenced block's text as written between the fences: Markdown ends the
// code element's text with one line break more, which the fence's own line
// brings. Trailing spaces, tabs, blank lines inside the fences and the
// note's own line endings are kept.
export function fencedText(codeText: string): string {
  return codeText.replace(/\n$/, "");
}

// Stands in for the grammar collection while a block is far from the screen:
// nothing is tokenised, and the text is one node rather than a line each.
const uncoloured = {
  highlight(): never {
    throw new Error("not coloured yet");
  },
};

export function HighlightedCode({
  language,
  theme,
  children,
}: {
  language: string;
  theme: SyntaxColourTheme;
  children: ReactNode;
}) {
  const [near, ref] = useNearViewport<HTMLDivElement>();
  const component = grammarComponent(language);
  // Suspends until the grammar has arrived, so a block is drawn once,
  // coloured. The preview fetches its grammars before it draws.
  if (near && component && !isGrammarReady(language)) use(loadGrammar(component));
  const code = fencedText(String(children ?? ""));
  const framed = framedTheme(theme);
  // The same frame, wrapper and code element either way, so colouring a
  // block as it comes near moves nothing.
  return (
    <SyntaxHighlighter
      language={language}
      style={framed}
      PreTag="div"
      className="rounded-[0.375rem] bg-(--surface-container-high)"
      wrapLines
      {...((near
        ? { ref, renderer: tokenRenderer(framed) }
        : { ref, astGenerator: uncoloured, renderer: () => code }) as object)}
    >
      {code}
    </SyntaxHighlighter>
  );
}
