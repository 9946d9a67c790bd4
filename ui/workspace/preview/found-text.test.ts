import { describe, expect, it } from "vitest";
import { termPattern } from "../../data/note-search";
import { firstMatchRange } from "./found-text";

// The rendered note as HTML, and the text of the range found in it.
function found(html: string, terms: string[]) {
  const root = document.createElement("div");
  root.innerHTML = html;
  const range = firstMatchRange(root, termPattern(terms)!);
  return range ? { text: range.toString(), start: range.startContainer.parentElement!.tagName } : null;
}

describe("firstMatchRange", () => {
  it.each([
    { name: "inside one text", html: "<p>say <em>hello</em> world</p>", terms: ["world"], text: "world", start: "P" },
    { name: "across elements", html: "<p>use<strong>Eff</strong><code>ect</code> now</p>", terms: ["useeffect"], text: "useEffect", start: "P" },
    {
      name: "in coloured code, after its label and button",
      html: '<pre><span class="select-none"><span>js</span><button>Copy code</button></span><code><span>const</span> <span>js</span> = 1</code></pre>',
      terms: ["js", "copy"],
      text: "js",
      start: "SPAN",
    },
    { name: "not in the preview's bars", html: '<div role="alert">Try again</div><p>again and again</p>', terms: ["again"], text: "again", start: "P" },
    { name: "nowhere", html: "<p>nothing</p>", terms: ["zzz"], text: null, start: null },
  ])("$name", ({ html, terms, text, start }) => {
    expect(found(html, terms)).toEqual(text === null ? null : { text, start });
  });
});
