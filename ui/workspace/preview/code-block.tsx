import { use, type ReactNode } from "react";
import SyntaxHighlighter from "react-syntax-highlighter/dist/esm/prism-light";
import { grammarComponent, isGrammarReady, loadGrammar } from "./grammars";
import type { SyntaxColourTheme } from "./resolve-syntax-theme";

// The language named by a code element's class: the word characters after
// "language-" ("css-extras" names css, "objective-c" names objective).
export function codeLanguage(className: string | undefined): string | undefined {
  return className?.match(/(?:^|\s)language-(\w+)/)?.[1];
}

export function HighlightedCode({
  language,
  theme,
  children,
}: {
  language: string;
  theme: SyntaxColourTheme;
  children: ReactNode;
}) {
  const component = grammarComponent(language);
  // Suspends the preview until the grammar has arrived, so the document is
  // drawn once, coloured.
  if (component && !isGrammarReady(language)) use(loadGrammar(component));
  const code = String(children ?? "").replace(/\n$/, "");
  return (
    <SyntaxHighlighter
      language={language}
      style={theme}
      PreTag="div"
      className="rounded-[0.375rem] bg-(--surface-container-high) text-[0.875rem]"
      wrapLines
    >
      {code}
    </SyntaxHighlighter>
  );
}
