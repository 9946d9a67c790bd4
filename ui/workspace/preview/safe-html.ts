import type { Element, Root } from "hast";
import { urlAttributes } from "html-url-attributes";
import { defaultSchema, type Options as SanitizeSchema } from "rehype-sanitize";
import { eachElement } from "./each-element";

const urlProperties = new Map(Object.entries(urlAttributes));

// A note is untrusted input: the steps below run after raw HTML has been
// parsed into the tree and leave nothing that can run script, leave the
// document, reach the bridge or draw over the rest of the window.

// The fields a mail link may carry to the mail client besides its
// recipients; others (attach=, a local file name) are dropped.
const mailFields = /^(?:subject|body|cc|bcc)=/i;

const keptSchemes = /^(?:https?|ircs?|mailto|xmpp)$/i;

// The scheme as a browser reads it: after leading and trailing controls and
// spaces go and tabs and line breaks are taken out anywhere, a letter, then
// letters, digits, "+", "-" or ".", up to the first colon. Anything else
// ("foo):", "a/b:c") is a relative address.
function schemeOf(value: string): string | undefined {
  // eslint-disable-next-line no-control-regex
  const cleaned = value.replace(/^[\u0000-\u0020]+|[\u0000-\u0020]+$/g, "").replace(/[\t\n\r]/g, "");
  return /^([a-zA-Z][a-zA-Z0-9+.-]*):/.exec(cleaned)?.[1];
}

// An address keeps its value without a scheme, or with one of http, https,
// irc, ircs, mailto and xmpp; anything else becomes "". So does an address
// over more than one line or holding "<": raw HTML with an unclosed quote
// would otherwise carry the text typed below it into a request.
export function filteredUrl(value: string): string {
  if (/[\r\n<]/.test(value)) return "";
  const scheme = schemeOf(value);
  if (scheme === undefined) return value;
  if (!keptSchemes.test(scheme)) return "";
  if (!/^mailto$/i.test(scheme)) return value;
  const query = value.indexOf("?");
  if (query < 0) return value;
  const fields = value.slice(query + 1).split("&").filter((field) => mailFields.test(field));
  return value.slice(0, query) + (fields.length ? `?${fields.join("&")}` : "");
}

// A srcset's candidates as the browser reads them: an address runs to the
// next white space (commas inside it, as in data: addresses, included) and
// its descriptors to the next comma.
export function srcsetCandidates(value: string): [string, string][] {
  const candidates: [string, string][] = [];
  let at = 0;
  while (at < value.length) {
    while (at < value.length && /[\s,]/.test(value[at])) at++;
    if (at >= value.length) break;
    let end = at;
    while (end < value.length && !/\s/.test(value[end])) end++;
    let address = value.slice(at, end);
    let descriptors = "";
    at = end;
    if (address.endsWith(",")) {
      address = address.replace(/,+$/, "");
    } else {
      const comma = value.indexOf(",", at);
      const stop = comma < 0 ? value.length : comma;
      descriptors = value.slice(at, stop).trim();
      at = stop + 1;
    }
    candidates.push([address, descriptors]);
  }
  return candidates;
}

// Candidates written back as a srcset value.
export function srcsetOf(candidates: [string, string][]): string {
  return candidates.map(([address, descriptors]) => (descriptors ? `${address} ${descriptors}` : address)).join(", ");
}

// A srcset keeps the candidates whose address passes; none left, no srcset.
function filteredSrcset(value: string): string {
  return srcsetOf(srcsetCandidates(value).filter(([address]) => filteredUrl(address) === address));
}

// Every URL-bearing attribute the sanitiser keeps is judged here, the
// srcset of source elements included.
export function rehypeFilterUrls() {
  return (tree: Root) => {
    eachElement(tree, (node: Element) => {
      for (const property in node.properties) {
        const tags = urlProperties.get(property);
        if (tags === undefined) continue;
        if (tags && !tags.includes(node.tagName)) continue;
        const value = node.properties[property];
        node.properties[property] = Array.isArray(value) ? value.map((item) => filteredUrl(String(item))) : filteredUrl(String(value));
      }
      if ("srcSet" in node.properties) {
        const srcset = filteredSrcset(String(node.properties.srcSet));
        if (srcset) node.properties.srcSet = srcset;
        else delete node.properties.srcSet;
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

// The Markdown conversion names its footnotes with this prefix, random per
// thread, so that no raw HTML in a note can write the same names.
export const footnotePrefix = `n${Array.from(crypto.getRandomValues(new Uint8Array(8)), (byte) => byte.toString(16).padStart(2, "0")).join("")}-`;
// The note's own identifiers are kept apart from the footnotes' ones.
const notePrefix = "note-";

function neutralisedName<T>(value: T): T | string {
  if (typeof value !== "string") return value;
  return value.startsWith(footnotePrefix) ? value.slice(footnotePrefix.length) : `${notePrefix}${value}`;
}

// Before sanitising: any other class gets the user prefix, so raw HTML can
// still opt out of the element looks but cannot borrow the application's
// utility classes (a fixed, full-window layer, for one). Identifiers the
// Markdown conversion wrote (footnotes) lose their random prefix, the
// note's own ones get "note-", and the sanitiser then prefixes both once:
// "user-content-fn-1" can only be a footnote.
export function rehypeNeutraliseNames() {
  return (tree: Root) => {
    eachElement(tree, (node: Element) => {
      const classes = node.properties.className;
      if (Array.isArray(classes)) {
        node.properties.className = classes.map((name) =>
          markdownClass.test(String(name)) ? name : `${clobberPrefix}${name}`,
        );
      }
      for (const property of clobbered) {
        const value = node.properties[property];
        if (value === undefined || value === null) continue;
        node.properties[property] = Array.isArray(value)
          ? value.map((item) => neutralisedName(item))
          : neutralisedName(value);
      }
      const href = node.properties.href;
      if (typeof href === "string" && href.startsWith(`#${footnotePrefix}`)) {
        node.properties.href = `#${clobberPrefix}${href.slice(footnotePrefix.length + 1)}`;
      }
    });
  };
}

// Inline style stays, parsed by the engine's own CSS parser, without
// positioning that would take an element out of the preview's clipped box.
// Needs the document, so it runs on the main thread, after the tree is made.
export function confineStyles(tree: Root): Root {
  const probe = document.createElement("div").style;
  eachElement(tree, (node: Element) => {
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
