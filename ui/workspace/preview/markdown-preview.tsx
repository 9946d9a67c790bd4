import { Component, lazy, Suspense, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { PreviewProps } from "./markdown-document";

// The parser, the sanitiser and the highlighter come with the first preview,
// not with the first paint.
type DocumentModule = typeof import("./markdown-document");
let documentModule: Promise<DocumentModule> | undefined;
// Once loaded, the document is drawn as itself: even a loaded lazy component
// suspends on its first drawing, and a suspended preview is revealed only
// after the engine's pause between reveals (about 300 ms).
let loadedDocument: DocumentModule | undefined;
const loadDocument = () =>
  (documentModule ??= import("./markdown-document").then((loaded) => {
    loadedDocument = loaded;
    return loaded;
  }));
const LazyDocument = lazy(loadDocument);

// Fetches the pipeline, the grammars of the note's code and starts the
// worker ahead of the note's preview, so that pressing Preview does not
// wait for any of them.
export function preparePreview(text: string, themeKey: string) {
  void loadDocument().then(({ warmParser, prefetchGrammars, warmDrawing }) => {
    warmParser();
    prefetchGrammars(text);
    // Once the parser is warm.
    setTimeout(() => warmDrawing(themeKey), 400);
  });
  void import("./preview-worker").then(({ warmPreviewWorker }) => warmPreviewWorker());
}

function PreviewFailed() {
  const { t } = useTranslation();
  return (
    <div role="alert" className="h-full bg-(--surface-container-high) p-6 text-sm text-(--on-surface-variant)">
      {t("editor.previewFailed")}
    </div>
  );
}

// A note the preview cannot draw costs the preview, never the window: the
// rest of the app keeps working, and the next text gets a fresh try.
class PreviewBoundary extends Component<{ text: string; children: ReactNode }, { failedOn: string | null }> {
  state = { failedOn: null as string | null };

  static getDerivedStateFromError() {
    return { failedOn: "" };
  }

  componentDidCatch(error: unknown) {
    console.error("The preview could not be drawn:", error);
    this.setState({ failedOn: this.props.text });
  }

  render() {
    const { failedOn } = this.state;
    if (failedOn !== null && (failedOn === "" || failedOn === this.props.text)) return <PreviewFailed />;
    return this.props.children;
  }
}

export function MarkdownPreview(props: PreviewProps) {
  // Chosen once, so that the document is not drawn anew when its code arrives.
  const [Document] = useState(() => loadedDocument?.default ?? LazyDocument);
  return (
    <PreviewBoundary text={props.text}>
      <Suspense fallback={<div className="h-full bg-(--surface-container-high)" />}>
        <Document {...props} />
      </Suspense>
    </PreviewBoundary>
  );
}
