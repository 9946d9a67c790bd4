import type { Page } from "playwright-core";

// The note editor's source editor (its EditorView), reached through its
// content element as the editor itself finds it, and its whole text, read
// from the editor's own state as only the lines on screen are drawn.
export const sourceViewScript = `(() => {
  const content = document.querySelector("[data-source-editor] .cm-content");
  return (content && content.cmTile && content.cmTile.root && content.cmTile.root.view) || null;
})()`;

export const sourceTextScript = `(() => {
  const view = ${sourceViewScript};
  return view ? view.state.doc.toString() : null;
})()`;

export function sourceText(page: Page): Promise<string | null> {
  return page.evaluate(sourceTextScript);
}
