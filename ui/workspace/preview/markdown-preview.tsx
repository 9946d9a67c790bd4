import { Component, lazy, Suspense, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { PreviewProps } from "./markdown-document";

// The parser, the sanitiser and the highlighter come with the first preview,
// not with the first paint.
let documentModule: Promise<typeof import("./markdown-document")> | undefined;
const loadDocument = () => (documentModule ??= import("./markdown-document"));
const MarkdownDocument = lazy(loadDocument);

// Fetches the pipeline, the grammars of the note's code and starts the
// worker ahead of the note's preview, so that pressing Preview does not
// wait for any of them.
export function preparePreview(text: string) {
  void loadDocument().then(({ warmParser, prefetchGrammars }) => {
    warmParser();
    prefetchGrammars(text);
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
  return (
    <PreviewBoundary text={props.text}>
      <Suspense fallback={<div className="h-full bg-(--surface-container-high)" />}>
        <MarkdownDocument {...props} />
      </Suspense>
    </PreviewBoundary>
  );
}
