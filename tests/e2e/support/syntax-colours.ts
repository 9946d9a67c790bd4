import { resolveSyntaxTheme } from "../../../ui/workspace/preview/resolve-syntax-theme";

export interface PublishedColours {
  background: string;
  keyword: string;
}

// What a theme's published records say a code block's background and a
// keyword's colour are.
export function publishedColours(key: string): PublishedColours {
  const theme = resolveSyntaxTheme(key);
  const block = theme['pre[class*="language-"]'];
  return { background: String(block.background ?? block.backgroundColor), keyword: String(theme.keyword?.color ?? "") };
}

// Runs in the page: the computed colours of the preview's first block and of
// its token "def", the published values as the same engine draws them, and
// the preview's body text colour.
export function drawnColours(expected: PublishedColours) {
  const preview = document.querySelector("[data-testid=markdown-preview]")!;
  const probe = document.createElement("span");
  document.body.append(probe);
  probe.style.background = expected.background;
  const expectedBlock = getComputedStyle(probe).backgroundColor;
  probe.style.color = expected.keyword;
  const expectedKeyword = getComputedStyle(probe).color;
  probe.remove();
  const keyword = [...preview.querySelectorAll(".token")].find((token) => token.textContent === "def")!;
  return {
    block: getComputedStyle(preview.querySelector("pre > div")!).backgroundColor,
    keyword: getComputedStyle(keyword).color,
    body: getComputedStyle(preview).color,
    expectedBlock,
    expectedKeyword,
  };
}

export type DrawnColours = ReturnType<typeof drawnColours>;
