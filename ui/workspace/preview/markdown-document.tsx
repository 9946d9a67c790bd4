import { useMemo, type MouseEvent } from "react";
import Markdown, { type Options } from "react-markdown";
import rehypeRaw from "rehype-raw";
import rehypeSanitize from "rehype-sanitize";
import remarkGfm from "remark-gfm";
import { elementLooks } from "./element-looks";
import { resolveSyntaxTheme } from "./resolve-syntax-theme";
import { rehypeConfineStyles, rehypeFilterUrls, rehypeNeutraliseNames, sanitizeSchema } from "./safe-html";

// Raw HTML is parsed into the tree, then the URL filter, then the sanitiser;
// nothing reaches the document any other way.
const rehypePlugins: Options["rehypePlugins"] = [
  rehypeRaw,
  rehypeFilterUrls,
  rehypeNeutraliseNames,
  rehypeConfineStyles,
  [rehypeSanitize, sanitizeSchema],
];
const remarkPlugins = [remarkGfm];

// Addresses that the host hands to the user's browser, and links within the
// note. Anything else (an address the filter emptied, a relative path)
// would reload the document over the open draft, so activating it does
// nothing.
const leavesToBrowser = /^(?:https?|mailto):/i;

function keepDocumentInPlace(event: MouseEvent<HTMLElement>) {
  const link = (event.target as Element).closest("a");
  if (!link) return;
  const address = link.getAttribute("href") ?? "";
  if (address.startsWith("#") || leavesToBrowser.test(address)) return;
  event.preventDefault();
}

// The rendered note: the typographic preset in its small size, inverted
// while the dark appearance is on. Relative, so nothing in it can be laid
// out against a box outside the preview.
export default function MarkdownDocument({ text, themeKey }: { text: string; themeKey: string }) {
  const components = useMemo(() => elementLooks(resolveSyntaxTheme(themeKey)), [themeKey]);
  return (
    <div
      data-testid="markdown-preview"
      onClick={keepDocumentInPlace}
      className="prose prose-sm relative h-full max-w-none overflow-y-auto bg-(--surface-container-high) p-6 select-text in-[.dark]:prose-invert"
    >
      <Markdown remarkPlugins={remarkPlugins} rehypePlugins={rehypePlugins} components={components}>
        {text}
      </Markdown>
    </div>
  );
}
