import type { Page } from "playwright-core";

// The whole text in the note editor's source editor, which draws only the
// lines on screen: read from the editor's own state, reached through its
// content element as the editor itself finds it.
export const sourceTextScript = `(() => {
  const content = document.querySelector("[data-source-editor] .cm-content");
  const view = content && content.cmTile && content.cmTile.root && content.cmTile.root.view;
  return view ? view.state.doc.toString() : null;
})()`;

export function sourceText(page: Page): Promise<string | null> {
  return page.evaluate(sourceTextScript);
}
