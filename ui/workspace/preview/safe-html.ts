import type { Element, Root } from "hast";
import { urlAttributes } from "html-url-attributes";
import { defaultUrlTransform } from "react-markdown";
import { defaultSchema, type Options as SanitizeSchema } from "rehype-sanitize";
import { visit } from "unist-util-visit";

// A note is untrusted input: the steps below run after raw HTML has been
// parsed into the tree and leave nothing that can run script, leave the
// document, reach the bridge or draw over the rest of the window.

// URL-bearing attributes keep a value without a scheme, or with one of
// http, https, irc, ircs, mailto and xmpp; anything else becomes "".
export function rehypeFilterUrls() {
  return (tree: Root) => {
    visit(tree, "element", (node: Element) => {
      for (const [property, tags] of Object.entries(urlAttributes)) {
        if (!(property in node.properties)) continue;
        if (tags && !tags.includes(node.tagName)) continue;
        const value = node.properties[property];
        node.properties[property] = Array.isArray(value)
          ? value.map((item) => defaultUrlTransform(String(item)))
          : defaultUrlTransform(String(value));
      }
    });
  };
}

// Classes that the Markdown conversion itself writes and the looks rely on.
const markdownClass = /^(?:task-list-item|contains-task-list|footnotes|sr-only|data-footnote-backref|language-\w.*)$/;

// Attributes that name a document-wide identifier; the sanitiser prefixes
// them with "user-content-" so a note cannot shadow the page's own names.
const clobbered = ["id", "name", "ariaDescribedBy", "ariaLabelledBy"];
const clobberPrefix = "user-content-";

// Before sanitising: any other class gets the user prefix, so raw HTML can
// still opt out of the element looks but cannot borrow the application's
// utility classes (a fixed, full-window layer, for one). Identifiers the
// Markdown conversion already prefixed (footnotes) lose the prefix here and
// get it back, once, from the sanitiser.
export function rehypeNeutraliseNames() {
  return (tree: Root) => {
    visit(tree, "element", (node: Element) => {
      const classes = node.properties.className;
      if (Array.isArray(classes)) {
        node.properties.className = classes.map((name) =>
          markdownClass.test(String(name)) ? name : `${clobberPrefix}${name}`,
        );
      }
      for (const property of clobbered) {
        const value = node.properties[property];
        if (typeof value === "string" && value.startsWith(clobberPrefix)) {
          node.properties[property] = value.slice(clobberPrefix.length);
        } else if (Array.isArray(value)) {
          node.properties[property] = value.map((item) =>
            typeof item === "string" && item.startsWith(clobberPrefix) ? item.slice(clobberPrefix.length) : item,
          );
        }
      }
    });
  };
}

// Inline style stays, parsed by the engine's own CSS parser, without
// positioning that would take an element out of the preview's clipped box.
// Needs the document, so it runs on the main thread, after the tree is made.
export function confineStyles(tree: Root): Root {
  const probe = document.createElement("div").style;
  visit(tree, "element", (node: Element) => {
    const style = node.properties.style;
    if (typeof style !== "string") return;
    probe.cssText = style;
    const position = probe.getPropertyValue("position");
    if (position && position !== "static" && position !== "relative") probe.removeProperty("position");
    node.properties.style = probe.cssText;
    if (!node.properties.style) delete node.properties.style;
  });
  return tree;
}

// GitHub's schema, widened for the harmless HTML notes use. Elements that
// could run script, load a document or plugin, submit a form or restyle the
// page are removed with their content; other unknown elements are unwrapped.
export const sanitizeSchema: SanitizeSchema = {
  ...defaultSchema,
  tagNames: [
    ...(defaultSchema.tagNames ?? []),
    "mark",
    "u",
    "abbr",
    "small",
    "cite",
    "dfn",
    "figure",
    "figcaption",
    "caption",
    "colgroup",
    "col",
    "wbr",
  ],
  attributes: {
    ...defaultSchema.attributes,
    "*": [...(defaultSchema.attributes?.["*"] ?? []), "className", "style"],
  },
  // The URL filter above has already judged every address, with schemes
  // compared in any case; the schema's own check is case-sensitive.
  protocols: { longDesc: ["http", "https"] },
  clobber: clobbered,
  clobberPrefix,
  strip: [
    "script",
    "style",
    "iframe",
    "frame",
    "frameset",
    "noframes",
    "object",
    "embed",
    "applet",
    "noscript",
    "noembed",
    "template",
    "svg",
    "math",
    "textarea",
    "select",
    "title",
    "xmp",
  ],
};
