import { render } from "@testing-library/react";
import SyntaxHighlighter from "react-syntax-highlighter/dist/esm/prism-light";
import { beforeAll, describe, expect, it } from "vitest";
import { framedTheme, HighlightedCode } from "./code-block";
import { loadGrammar } from "./grammars";
import { resolveSyntaxTheme } from "./resolve-syntax-theme";
import { syntaxThemes } from "./syntax-themes";

const samples = {
  cpp: "#include <vector>\ntemplate <class T> struct Box { T value; }; // comment\n",
  python: "@decorator\ndef f(x: int) -> str:\n    return f\"{x!r}\"\n",
  html: '<a href="#x" class="y">text</a>\n<style>a { color: red }</style>\n',
  bash: 'for f in *.md; do echo "$f"; done\n',
};

beforeAll(async () => {
  for (const component of ["cpp", "python", "markup", "bash"]) await loadGrammar(component);
});

const drawn = (element: React.ReactElement) => render(element).container.innerHTML;

describe("highlighted code", () => {
  it.each(syntaxThemes.flatMap((theme) => Object.keys(samples).map((language) => [theme.name, language])))(
    "in %s draws %s as the library's own renderer does",
    (themeKey, language) => {
      const theme = resolveSyntaxTheme(themeKey);
      const code = samples[language as keyof typeof samples];
      const library = drawn(
        <SyntaxHighlighter
          language={language}
          style={framedTheme(theme)}
          PreTag="div"
          className="rounded-[0.375rem] bg-(--surface-container-high)"
          wrapLines
        >
          {code.replace(/\n$/, "")}
        </SyntaxHighlighter>,
      );
      const ours = drawn(
        <HighlightedCode language={language} theme={theme}>
          {code}
        </HighlightedCode>,
      );
      expect(ours).toBe(library);
    },
  );
});
