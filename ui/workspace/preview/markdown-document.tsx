import type { Root } from "hast";
import { use, useEffect, useMemo, useState, type MouseEvent } from "react";
import { drawTree, elementLooks } from "./element-looks";
import { useTranslation } from "react-i18next";
import { grammarsArriving } from "./grammars";
import { treeLanguages } from "./note-tree";
import { withoutRemoteImages } from "./remote-images";
import { useRemoteImages } from "../../preferences/remote-images";
import { resolveSyntaxTheme } from "./resolve-syntax-theme";
import { useNoteTree } from "./use-note-tree";
import { PreviewViewport, ViewportContext } from "./viewport";
import { WindowedNote } from "./windowed-note";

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

// The grammars a tree needs, fetched before it is drawn so that its blocks
// are drawn once, coloured.
function useGrammarsOf(tree: Root) {
  const arriving = useMemo(() => grammarsArriving(treeLanguages(tree)), [tree]);
  if (arriving) use(arriving);
}

// The rendered note: the typographic preset in its small size, inverted
// while the dark appearance is on. Relative, so nothing in it can be laid
// out against a box outside the preview. The engine's own scroll anchoring
// is off: a long note keeps its place itself, the same in every engine.
export default function MarkdownDocument({ text, themeKey, noteId }: { text: string; themeKey: string; noteId?: number }) {
  const { tree: parsed, complete, long } = useNoteTree(text);
  const remote = useRemoteImages(noteId);
  const { tree, blocked } = useMemo(
    () => (remote.allowed ? { tree: parsed, blocked: 0 } : withoutRemoteImages(parsed)),
    [parsed, remote.allowed],
  );
  useGrammarsOf(tree);
  const components = useMemo(() => elementLooks(resolveSyntaxTheme(themeKey)), [themeKey]);
  // A long note is drawn a few screens at a time where the engine can tell
  // what is on screen.
  const windowed = long && PreviewViewport.canWatch;
  const content = useMemo(
    () => (windowed ? <WindowedNote tree={tree} components={components} /> : drawTree(tree, components)),
    [tree, components, windowed],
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
      className="prose prose-sm relative h-full max-w-none overflow-y-auto prose-code:before:content-none prose-code:after:content-none bg-(--surface-container-high) p-6 select-text [overflow-anchor:none] in-[.dark]:prose-invert"
    >
      {blocked > 0 && <RemoteImagesBar onAllow={remote.allow} />}
      <ViewportContext value={viewport}>{content}</ViewportContext>
    </div>
  );
}
