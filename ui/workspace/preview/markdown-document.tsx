import type { Root } from "hast";
import { Suspense, use, useCallback, useContext, useEffect, useLayoutEffect, useMemo, useRef, useState, type MouseEvent } from "react";
import { drawTree, elementLooks } from "./element-looks";
import { useTranslation } from "react-i18next";
import { useFrontMatterSetting } from "../../preferences/front-matter";
import { termPattern } from "../../data/note-search";
import { firstMatchRange, markRange, scrollToRange } from "./found-text";
import { frontMatterOf, type FrontMatterProperty } from "./front-matter";
import { grammarsArriving } from "./grammars";
import { headingNamed } from "./note-links";
import { NoteLinksContext, type NoteLinks } from "./note-links-context";
import { PreviewLinkContext, type PreviewBlock } from "./preview-link";
import { markedBlocks, withSourceLines } from "./source-lines";
import { fencedLanguages, noteTree, treeLanguages } from "./note-tree";
import { withoutRemoteImages } from "./remote-images";
import { confineStyles } from "./safe-html";
import { useRemoteImages } from "../../preferences/remote-images";
import { resolveSyntaxTheme } from "./resolve-syntax-theme";
import type { ParseFailure } from "./preview-worker";
import { useNoteTree } from "./use-note-tree";
import { PreviewViewport, ViewportContext } from "./viewport";
import { warmUpSample } from "./warm-up-sample";
import { heightPerCharacter, prepareItems, WindowedNote } from "./windowed-note";
import { elementWithId } from "./element-with-id";
import { createRoot } from "react-dom/client";

// Addresses that the host hands to the user's browser, and links within the
// note. A link to another note opens it here; anything else (an address the
// filter emptied, a relative path to an image or a file) would reload the
// document over the open draft, so activating it, with any button, does
// nothing.
const leavesToBrowser = /^(?:https?|mailto):/i;

// How long the word about a missing note stays up.
const missingNoteShownMs = 4000;

function followLink(event: MouseEvent<HTMLElement>, links: NoteLinks | null, onMissing: () => void) {
  const link = (event.target as Element).closest("a");
  if (!link) return;
  const address = link.getAttribute("href") ?? "";
  const activated = event.type === "click" && event.button === 0;
  if (address.startsWith("#")) {
    // A heading named by its GitHub anchor, when no element of the note has
    // that id (a footnote's).
    if (!activated || event.nativeEvent.defaultPrevented) return;
    let fragment: string;
    try {
      fragment = decodeURIComponent(address.slice(1));
    } catch {
      return;
    }
    if (!fragment || elementWithId(event.currentTarget, fragment)) return;
    const heading = headingNamed(event.currentTarget, fragment);
    if (!heading) return;
    event.preventDefault();
    heading.scrollIntoView({ block: "start" });
    return;
  }
  if (leavesToBrowser.test(address)) return;
  event.preventDefault();
  const target = activated ? links?.resolve(address) : null;
  if (target?.kind === "note") links!.open(target.noteId, target.fragment);
  else if (target?.kind === "missing") onMissing();
}

// The front matter as a table: keys and their values, as text.
function FrontMatterTable({ properties }: { properties: FrontMatterProperty[] }) {
  const { t } = useTranslation();
  return (
    <table
      data-front-matter=""
      aria-label={t("editor.frontMatter")}
      className="not-prose mt-0 mb-6 w-full border-collapse text-xs text-(--on-surface)"
    >
      <tbody>
        {properties.map((property, at) => (
          <tr key={at} className="border-b border-(--outline-variant) align-baseline">
            <th scope="row" className="w-1/4 py-1 pr-4 text-left font-medium break-words text-(--on-surface-variant)">
              {property.key}
            </th>
            <td className="py-1 font-mono break-words whitespace-pre-wrap">{property.value}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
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

function languagesOf(slice: Root) {
  let own = sliceLanguages.get(slice);
  if (!own) {
    own = treeLanguages(slice);
    sliceLanguages.set(slice, own);
  }
  return own;
}

// The grammars the slices need, fetched before they are drawn so that their
// blocks are drawn once, coloured.
function useGrammarsOf(slices: Root[]) {
  const arriving = useMemo(() => {
    const languages = new Set<string>();
    for (const slice of slices) {
      for (const language of languagesOf(slice)) languages.add(language);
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
  // A search's terms: the preview opens at their first occurrence, marked,
  // and says when it has looked (found or not).
  reveal?: { terms: readonly string[]; onShown: () => void } | null;
  // Makes the preview a region of its own, with this name, that takes the
  // focus (so its text scrolls by keyboard).
  regionLabel?: string;
}

// Fetches the grammars the note's fenced blocks name, ahead of its preview.
export function prefetchGrammars(text: string) {
  void grammarsArriving(fencedLanguages(text));
}

// Parses a small sample a few times, a task each, before the first preview:
// the first screen of a long note is parsed here, and cold code is slow.
let warmed = false;
export function warmParser() {
  if (warmed) return;
  warmed = true;
  const sample = warmUpSample(1_500);
  let rounds = 6;
  const round = () => {
    confineStyles(noteTree(sample));
    if (--rounds > 0) setTimeout(round, 50);
  };
  setTimeout(round, 50);
}

// The preview's own look, shared with the drawing rehearsed out of sight.
const previewClasses =
  "prose prose-sm relative h-full max-w-none overflow-y-auto focus-visible:outline-2 focus-visible:-outline-offset-2 focus-visible:outline-(--primary) prose-code:before:content-none prose-code:after:content-none bg-(--surface-container-high) p-6 select-text [overflow-anchor:none] in-[.dark]:prose-invert";

// Draws a small sample once, out of sight, before the first preview. A
// window's first drawing of a preview is several times slower than the next
// (cold code, style rules matched for the first time, the faces of bold,
// italic and code text loaded), and a long note's first screen should not
// pay for it in one frozen frame. Laid out, never painted nor announced,
// and gone two frames later.
let drawingWarmed = false;
export function warmDrawing(themeKey: string) {
  if (drawingWarmed) return;
  drawingWarmed = true;
  const host = document.createElement("div");
  host.setAttribute("aria-hidden", "true");
  host.inert = true;
  host.style.cssText = "position:fixed;left:-10000px;top:0;width:800px;height:600px;overflow:hidden;visibility:hidden;contain:strict;pointer-events:none";
  document.body.append(host);
  const root = createRoot(host);
  const tree = confineStyles(noteTree(warmUpSample(3_000)));
  root.render(
    <Suspense>
      <div className={previewClasses}>{drawTree(tree, elementLooks(resolveSyntaxTheme(themeKey)))}</div>
    </Suspense>,
  );
  requestAnimationFrame(() =>
    requestAnimationFrame(() => {
      void host.offsetHeight;
      setTimeout(() => {
        root.unmount();
        host.remove();
      }, 0);
    }),
  );
}

export default function MarkdownDocument({ text, themeKey, noteId, parseBudget, reveal, regionLabel }: PreviewProps) {
  const { t } = useTranslation();
  const [propertiesShown] = useFrontMatterSetting();
  const frontMatter = useMemo(() => (propertiesShown ? frontMatterOf(text) : null), [propertiesShown, text]);
  // Beside the source editor, the preview follows the typing.
  const link = useContext(PreviewLinkContext);
  const parsedText = frontMatter ? frontMatter.body : text;
  const remote = useRemoteImages(noteId);
  // What drawing a slice of a long note needs is made as the slice arrives,
  // in a task of its own, rather than for the whole note in the one frame
  // that shows it.
  const remoteAllowed = useRef(remote.allowed);
  useLayoutEffect(() => {
    remoteAllowed.current = remote.allowed;
  });
  const prepareSlice = useCallback((slice: Root) => {
    const tree = remoteAllowed.current ? slice : stripped(slice).tree;
    languagesOf(tree);
    prepareItems(tree);
  }, []);
  const { slices: parsed, complete, long, missing, failure, retry, earlier } = useNoteTree(parsedText, parseBudget, link !== null, prepareSlice);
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

  // The search's first match: found in what is drawn, or (in a long note)
  // in the part the window draws for it; looked for again in the whole note
  // when it arrives. Its mark outlives a redrawing of its block, as when
  // code is coloured on coming into sight.
  const scroller = useRef<HTMLDivElement>(null);
  const revealPattern = useMemo(() => (reveal ? termPattern(reveal.terms) : null), [reveal]);
  const latestReveal = useRef(reveal);
  useLayoutEffect(() => {
    latestReveal.current = reveal;
  });
  const unmark = useRef<(() => void) | null>(null);
  const markWatcher = useRef<MutationObserver | null>(null);
  // Another note's mark goes with it.
  useEffect(
    () => () => {
      unmark.current?.();
      unmark.current = null;
      markWatcher.current?.disconnect();
    },
    [noteId],
  );
  const showMatch = useCallback((block: Element, pattern: RegExp) => {
    const box = scroller.current;
    const range = box ? firstMatchRange(block, pattern) : null;
    if (!box || !range) return false;
    scrollToRange(box, range);
    unmark.current?.();
    unmark.current = markRange(range);
    markWatcher.current?.disconnect();
    markWatcher.current = new MutationObserver(() => {
      const again = block.isConnected ? firstMatchRange(block, pattern) : null;
      if (!again) return;
      unmark.current?.();
      unmark.current = markRange(again);
    });
    markWatcher.current.observe(block, { childList: true, subtree: true, characterData: true });
    return true;
  }, []);
  // Called by the windowed note with the drawn element of the first item
  // that holds a match, or with none when no item does (yet). Done once the
  // whole note is drawn: until then its blocks are drawn anew.
  const onRevealDrawn = useCallback(
    (element: Element | null) => {
      const wanted = latestReveal.current;
      if (!wanted || !revealPattern) return;
      if (element) showMatch(element, revealPattern);
      if (complete) wanted.onShown();
    },
    [revealPattern, showMatch, complete],
  );
  const missingLength = Math.round(missing * text.length);
  const drawnLength = text.length - missingLength;
  // Where the blocks are, for a preview kept in step with the source: a
  // windowed note knows, one drawn whole marks them in the page.
  const windowedBlocks = useRef<(() => PreviewBlock[]) | null>(null);
  const content = useMemo(
    () =>
      windowed ? (
        <WindowedNote
          slices={slices}
          components={components}
          drawnLength={drawnLength}
          missingLength={missingLength}
          revealPattern={revealPattern}
          onRevealDrawn={onRevealDrawn}
          blocks={link ? windowedBlocks : undefined}
        />
      ) : (
        <>
          {drawTree({ type: "root", children: (link ? slices.map(withSourceLines) : slices).flatMap((slice) => slice.children) }, components)}
          {missingLength > 0 && <div aria-hidden="true" style={{ height: missingLength * heightPerCharacter }} />}
        </>
      ),
    [slices, components, windowed, drawnLength, missingLength, revealPattern, onRevealDrawn, link],
  );
  const [viewport] = useState(() => new PreviewViewport());
  useEffect(() => () => viewport.disconnect(), [viewport]);

  const links = useContext(NoteLinksContext);
  const [missingShown, setMissingShown] = useState(0);
  useEffect(() => {
    if (!missingShown) return;
    const timer = setTimeout(() => setMissingShown(0), missingNoteShownMs);
    return () => clearTimeout(timer);
  }, [missingShown]);
  const onLink = (event: MouseEvent<HTMLElement>) => followLink(event, links, () => setMissingShown((count) => count + 1));

  useLayoutEffect(() => {
    const box = scroller.current;
    if (!reveal || !revealPattern || windowed || !box) return;
    const range = firstMatchRange(box, revealPattern);
    if (!range && !complete) return;
    // The block of the note that holds it, kept marked when redrawn.
    let block: Node | null = range?.startContainer ?? null;
    while (block && block.parentNode !== box) block = block.parentNode;
    if (range) showMatch(block instanceof Element ? block : box, revealPattern);
    if (complete) reveal.onShown();
  }, [reveal, revealPattern, windowed, content, complete, showMatch]);

  // A link into this note named a heading: it is scrolled to once drawn.
  const wanted = links?.heading;
  useEffect(() => {
    if (!wanted || wanted.noteId !== noteId || !scroller.current) return;
    const heading = headingNamed(scroller.current, wanted.fragment);
    if (!heading && !complete) return;
    heading?.scrollIntoView({ block: "start" });
    links?.headingShown();
  }, [wanted, noteId, content, complete, links]);

  // The front matter shown as a table is not in the parsed text.
  const lineOffset = frontMatter ? text.slice(0, text.length - parsedText.length).split("\n").length - 1 : 0;
  useEffect(() => {
    const box = scroller.current;
    if (!link || !box) return;
    link.attach(box, () => {
      if (!windowed) return markedBlocks(box, lineOffset);
      const blocks = windowedBlocks.current?.() ?? [];
      return lineOffset ? blocks.map((block) => ({ ...block, line: block.line + lineOffset })) : blocks;
    });
    return () => link.attach(null, () => []);
  }, [link, windowed, lineOffset]);
  useLayoutEffect(() => link?.drawn(complete), [link, content, complete]);

  return (
    <div className="relative h-full">
      <div
        ref={scroller}
        data-testid="markdown-preview"
        aria-busy={!complete}
        {...(regionLabel ? { role: "region", "aria-label": regionLabel, tabIndex: 0 } : {})}
        {...{ [PreviewViewport.scrollerAttribute]: "" }}
        onClick={onLink}
        onAuxClick={onLink}
        className={previewClasses}
      >
        {failure && <ParseFailedBar failure={failure} onRetry={retry} />}
        {blocked > 0 && <RemoteImagesBar onAllow={remote.allow} />}
        {frontMatter && frontMatter.properties.length > 0 && <FrontMatterTable properties={frontMatter.properties} />}
        <ViewportContext value={viewport}>{content}</ViewportContext>
        {!complete && !earlier && <RenderingRest />}
      </div>
      <div role="status" className="pointer-events-none absolute inset-x-0 bottom-4 flex justify-center">
        {missingShown > 0 && (
          <p className="rounded-md border border-(--outline-variant) bg-(--surface-container-highest) px-3 py-2 text-xs text-(--error) shadow">
            {t("editor.linkedNoteMissing")}
          </p>
        )}
      </div>
    </div>
  );
}
