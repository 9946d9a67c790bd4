import type { Root } from "hast";
import { use, useEffect, useMemo, useState, type MouseEvent } from "react";
import { drawTree, elementLooks } from "./element-looks";
import { useTranslation } from "react-i18next";
import { grammarsArriving } from "./grammars";
import { treeLanguages } from "./note-tree";
import { withoutRemoteImages } from "./remote-images";
import { useRemoteImages } from "../../preferences/remote-images";
import { resolveSyntaxTheme } from "./resolve-syntax-theme";
import type { ParseFailure } from "./preview-worker";
import { useNoteTree } from "./use-note-tree";
import { PreviewViewport, ViewportContext } from "./viewport";
import { heightPerCharacter, WindowedNote } from "./windowed-note";

// Addresses that the host hands to the user's browser, and links within the
// note. Anything else (an address the filter emptied, a relative path)
// would reload the document over the open draft, so activating it, with
// any button, does nothing.
const leavesToBrowser = /^(?:https?|mailto):/i;

function keepDocumentInPlace(event: MouseEvent<HTMLElement>) {
  const link = (event.target as Element).closest("a");
  if (!link) return;
  const address = link.getAttribute("href") ?? "";
  if (address.startsWith("#") || leavesToBrowser.test(address)) return;
  event.preventDefault();
}

// Says that the note's remote images were left out, and lets them in.
function RemoteImagesBar({ onAllow }: { onAllow: () => void }) {
  const { t } = useTranslation();
  return (
    <div
      data-remote-images-bar
      className="not-prose -mx-6 -mt-6 mb-4 flex flex-wrap items-center justify-between gap-2 border-b border-(--outline-variant) bg-(--surface-container) px-6 py-2 text-xs text-(--on-surface-variant)"
    >
      <span>{t("editor.remoteImagesBlocked")}</span>
      <button type="button" onClick={onAllow} className="rounded px-2 py-1 font-medium text-(--primary) hover:bg-(--surface-container-high)">
        {t("editor.loadRemoteImages")}
      </button>
    </div>
  );
}

// Says that the worker gave up on the note (it is shown as its source), and
// lets the reader try again.
function ParseFailedBar({ failure, onRetry }: { failure: ParseFailure; onRetry: () => void }) {
  const { t } = useTranslation();
  return (
    <div
      role="alert"
      data-parse-failed={failure}
      className="not-prose -mx-6 -mt-6 mb-4 flex flex-wrap items-center justify-between gap-2 border-b border-(--outline-variant) bg-(--surface-container) px-6 py-2 text-xs text-(--on-surface-variant)"
    >
      <span>{t(failure === "budget" ? "editor.previewTooSlow" : "editor.previewParseFailed")}</span>
      <button type="button" onClick={onRetry} className="rounded px-2 py-1 font-medium text-(--primary) hover:bg-(--surface-container-high)">
        {t("editor.retryPreview")}
      </button>
    </div>
  );
}

// Stays at the foot of the preview while the rest of a long note is made.
function RenderingRest() {
  const { t } = useTranslation();
  return (
    <p
      role="status"
      className="not-prose sticky bottom-0 mx-auto mt-4 w-fit rounded-full bg-(--surface-container) px-3 py-1 text-xs text-(--on-surface-variant) shadow"
    >
      {t("editor.renderingRest")}
    </p>
  );
}

const strippedSlices = new WeakMap<Root, { tree: Root; blocked: number }>();
const sliceLanguages = new WeakMap<Root, Set<string>>();

function stripped(slice: Root) {
  let result = strippedSlices.get(slice);
  if (!result) {
    result = withoutRemoteImages(slice);
    strippedSlices.set(slice, result);
  }
  return result;
}

// The grammars the slices need, fetched before they are drawn so that their
// blocks are drawn once, coloured.
function useGrammarsOf(slices: Root[]) {
  const arriving = useMemo(() => {
    const languages = new Set<string>();
    for (const slice of slices) {
      let own = sliceLanguages.get(slice);
      if (!own) {
        own = treeLanguages(slice);
        sliceLanguages.set(slice, own);
      }
      for (const language of own) languages.add(language);
    }
    return grammarsArriving(languages);
  }, [slices]);
  if (arriving) use(arriving);
}

// The rendered note: the typographic preset in its small size, inverted
// while the dark appearance is on. Relative, so nothing in it can be laid
// out against a box outside the preview. The engine's own scroll anchoring
// is off: a long note keeps its place itself, the same in every engine.
export interface PreviewProps {
  text: string;
  themeKey: string;
  noteId?: number;
  // How long (ms) a worker may spend on the note.
  parseBudget?: number;
}

export default function MarkdownDocument({ text, themeKey, noteId, parseBudget }: PreviewProps) {
  const { slices: parsed, complete, long, missing, failure, retry } = useNoteTree(text, parseBudget);
  const remote = useRemoteImages(noteId);
  const { slices, blocked } = useMemo(() => {
    if (remote.allowed) return { slices: parsed, blocked: 0 };
    const kept = parsed.map(stripped);
    return { slices: kept.map((slice) => slice.tree), blocked: kept.reduce((sum, slice) => sum + slice.blocked, 0) };
  }, [parsed, remote.allowed]);
  useGrammarsOf(slices);
  const components = useMemo(() => elementLooks(resolveSyntaxTheme(themeKey)), [themeKey]);
  // A long note is drawn a few screens at a time where the engine can tell
  // what is on screen.
  const windowed = long && PreviewViewport.canWatch;
  const missingLength = Math.round(missing * text.length);
  const drawnLength = text.length - missingLength;
  const content = useMemo(
    () =>
      windowed ? (
        <WindowedNote slices={slices} components={components} drawnLength={drawnLength} missingLength={missingLength} />
      ) : (
        <>
          {drawTree({ type: "root", children: slices.flatMap((slice) => slice.children) }, components)}
          {missingLength > 0 && <div aria-hidden="true" style={{ height: missingLength * heightPerCharacter }} />}
        </>
      ),
    [slices, components, windowed, drawnLength, missingLength],
  );
  const [viewport] = useState(() => new PreviewViewport());
  useEffect(() => () => viewport.disconnect(), [viewport]);
  return (
    <div
      data-testid="markdown-preview"
      aria-busy={!complete}
      {...{ [PreviewViewport.scrollerAttribute]: "" }}
      onClick={keepDocumentInPlace}
      onAuxClick={keepDocumentInPlace}
      className="prose prose-sm relative h-full max-w-none overflow-y-auto bg-(--surface-container-high) p-6 select-text [overflow-anchor:none] in-[.dark]:prose-invert"
    >
      {failure && <ParseFailedBar failure={failure} onRetry={retry} />}
      {blocked > 0 && <RemoteImagesBar onAllow={remote.allow} />}
      <ViewportContext value={viewport}>{content}</ViewportContext>
      {!complete && <RenderingRest />}
    </div>
  );
}
