import { lazy, Suspense } from "react";

// The parser, the sanitiser and the highlighter come with the first preview,
// not with the first paint.
const MarkdownDocument = lazy(() => import("./markdown-document"));

export function MarkdownPreview({ text, themeKey }: { text: string; themeKey: string }) {
  return (
    <Suspense fallback={<div className="h-full bg-(--surface-container-high)" />}>
      <MarkdownDocument text={text} themeKey={themeKey} />
    </Suspense>
  );
}
