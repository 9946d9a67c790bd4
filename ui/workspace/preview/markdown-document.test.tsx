import { act, render, waitFor, within } from "@testing-library/react";
import type { i18n as I18n } from "i18next";
import { Suspense } from "react";
import { I18nextProvider } from "react-i18next";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { readyLocalisation } from "../../testing/localisation";
import MarkdownDocument from "./markdown-document";
import { harmlessNotes, hostileNotes } from "./note-corpus.fixture";
import { setRemoteImagesEverywhere } from "../../preferences/remote-images";
import { setFrontMatterAsProperties } from "../../preferences/front-matter";
import { PreviewLinkContext, type PreviewBlock, type PreviewLink } from "./preview-link";
import { noteTree } from "./note-tree";
import { wholeAtOnce } from "./use-note-tree";

let i18n: I18n;
beforeAll(async () => {
  i18n = await readyLocalisation();
});

// Draws a note and waits until every grammar it needs has arrived.
async function renderPreview(markdown: string, themeKey = "nord", noteId = 1): Promise<HTMLElement> {
  const { container } = await act(async () =>
    render(
      <I18nextProvider i18n={i18n}>
        <Suspense fallback={<p data-testid="waiting" />}>
          <MarkdownDocument text={markdown} themeKey={themeKey} noteId={noteId} />
        </Suspense>
      </I18nextProvider>,
    ),
  );
  // A grammar's first fetch can be slow on a busy machine.
  return waitFor(
    () => {
      const preview = container.querySelector<HTMLElement>("[data-testid=markdown-preview]");
      if (!preview) throw new Error("preview not drawn yet");
      return preview;
    },
    { timeout: 15_000 },
  );
}

const all = (root: HTMLElement, selector: string) => [...root.querySelectorAll<HTMLElement>(selector)];

describe("Markdown pipeline", () => {
  it("draws an empty note as an empty body", async () => {
    expect((await renderPreview("")).childElementCount).toBe(0);
  });

  it.each([
    ["one and two tildes strike through", "~one~ and ~~two~~", (p: HTMLElement) => all(p, "p > del").map((d) => d.textContent), ["one", "two"]],
    ["a single line break is soft", "first\nsecond", (p: HTMLElement) => [all(p, "br").length, all(p, "p").length], [0, 1]],
    ["two trailing spaces break the line", "first  \nsecond", (p: HTMLElement) => all(p, "p > br").length, 1],
    ["a trailing backslash breaks the line", "first\\\nsecond", (p: HTMLElement) => all(p, "p > br").length, 1],
    ["a comment is dropped", "<!-- hidden -->\n\nshown", (p: HTMLElement) => p.innerHTML.includes("hidden"), false],
    ["raw HTML mixes with Markdown", "<b>bold *and* this</b> *em*", (p: HTMLElement) => all(p, "b, em").map((e) => e.tagName), ["B", "EM", "EM"]],
    ["a level-3 heading keeps its level and takes the level-2 look", "## two\n\n### three", (p: HTMLElement) => p.querySelector("h3")!.className === p.querySelector("h2")!.className, true],
    ["a level-6 heading has no look", "###### six", (p: HTMLElement) => p.querySelector("h6")!.className, ""],
    ["an element with its own class keeps only that", '<p class="note">x</p>', (p: HTMLElement) => p.querySelector("p")!.className, "user-content-note"],
    ["bare addresses become links", "see www.example.com or me@example.com", (p: HTMLElement) => all(p, "a").map((a) => a.getAttribute("href")), ["http://www.example.com", "mailto:me@example.com"]],
    ["no heading anchors or front matter", "---\ntitle: x\n---\n# Head", (p: HTMLElement) => [p.querySelector("h1")!.id, all(p, "hr").length], ["", 1]],
  ])("%s", async (_, markdown, read, expected) => {
    expect(read(await renderPreview(markdown))).toEqual(expected);
  });

  it.each([
    ["[a](data:text/plain,hi)", ""],
    ["[a](javascript:alert(1))", ""],
    ["[a](./notes/b.md)", "./notes/b.md"],
    ["[a](#part)", "#part"],
    ["[a](HTTPS://example.com)", "HTTPS://example.com"],
    ["[a](xmpp:me@example.com)", "xmpp:me@example.com"],
    ["[a](path/x:y)", "path/x:y"],
    ["[a](?q=a:b)", "?q=a:b"],
    // Only a real scheme decides: "foo):" is a relative address.
    ["[a](foo\\)\\:)", "foo):"],
    ["<a href='java\tscript:alert(1)'>a</a>", ""],
    ["<a href=' \u0001javascript:alert(1)'>a</a>", ""],
    ["<a href='https://example.com/leak?q=\ntyped below'>a</a>", ""],
    ["<a href='https://example.com/<b>'>a</a>", ""],
    ["[a](mailto:a@example.invalid?attach=/home/me/.ssh/id_rsa&body=hi&Subject=x&%61ttach=y)", "mailto:a@example.invalid?body=hi&Subject=x"],
    ["[a](MAILTO:a@example.invalid?attach=x)", "MAILTO:a@example.invalid"],
    ["[a](mailto:a@example.invalid,b@example.invalid?cc=c@example.invalid)", "mailto:a@example.invalid,b@example.invalid?cc=c@example.invalid"],
  ])("filters the address of %s to %j", async (markdown, href) => {
    const link = (await renderPreview(markdown)).querySelector("a")!;
    expect(link.getAttribute("href") ?? "").toBe(href);
    expect(link.textContent).toBe("a");
  });

  it.each([
    ['<picture><source srcset="data:image/svg+xml;base64,PHN2Zz4=, x.png 2x"><img src="y.png"></picture>', "source", "x.png 2x"],
    ['<picture><source srcset="javascript:alert(1) 1x"></picture>', "source", null],
    ['<picture><source srcset="a.png 1x,c/b.png 2x"></picture>', "source", "a.png 1x, c/b.png 2x"],
    ['<img srcset="data:image/png;base64,AAAA" src="y.png">', "img", null],
  ])("keeps in the srcset of %s only the addresses the filter passes", async (html, tag, srcset) => {
    const element = (await renderPreview(html)).querySelector(tag)!;
    expect(element.getAttribute("srcset")).toBe(srcset);
  });

  it.each([
    ["[a](javascript:alert(1))", true],
    ["[a](notes/other.md)", true],
    ["[a](#part)", false],
    ["[a](https://example.com)", false],
    ["[a](mailto:me@example.com)", false],
  ])("activating %s keeps the document in place: %s", async (markdown, prevented) => {
    const link = (await renderPreview(markdown)).querySelector("a")!;
    for (const [type, button] of [["click", 0], ["auxclick", 1]] as const) {
      const click = new MouseEvent(type, { bubbles: true, cancelable: true, button });
      link.dispatchEvent(click);
      expect(click.defaultPrevented, type).toBe(prevented);
    }
  });

  it("keeps tables with their column alignment", async () => {
    const preview = await renderPreview("| l | c | r |\n|:-|:-:|-:|\n| 1 | 2 | 3 |");
    expect(all(preview, "td").map((cell) => cell.style.textAlign)).toEqual(["left", "center", "right"]);
  });

  it("draws task-list boxes checked as written and disabled", async () => {
    const preview = await renderPreview("- [x] done\n- [ ] open");
    expect(all(preview, "li.task-list-item input").map((box) => [box.matches(":checked"), box.matches(":disabled")])).toEqual([
      [true, true],
      [false, true],
    ]);
    expect(preview.querySelector("ul")!.className).toBe("contains-task-list");
  });

  it("gathers footnotes with the fixed texts and prefixed identifiers", async () => {
    const preview = await renderPreview("a[^n] b[^n]\n\n[^n]: the note\n[^unused]: never shown");
    expect(preview.textContent).not.toContain("never shown");
    expect(preview.querySelector("section.footnotes h2.sr-only")!.textContent).toBe("Footnotes");
    const backLinks = all(preview, "a[data-footnote-backref]");
    expect(backLinks.map((link) => [link.getAttribute("aria-label"), link.textContent])).toEqual([
      ["Back to reference 1", "↩"],
      ["Back to reference 1-2", "↩2"],
    ]);
    for (const link of all(preview, "a[href^='#']")) {
      expect(preview.querySelector(link.getAttribute("href")!)).not.toBeNull();
    }
    expect(all(preview, "[id]").every((element) => element.id.startsWith("user-content-"))).toBe(true);
  });

  it.each([`<a id="fn-1">trap</a>`, `<a id="user-content-fn-1">trap</a>`, `<a name="fn-1">trap</a>`])(
    "sends a footnote reference to its footnote, not to a note's own %s",
    async (anchor) => {
      const preview = await renderPreview(`${anchor}\n\nsee[^1]\n\n[^1]: the real note`);
      const reference = preview.querySelector<HTMLAnchorElement>("a[data-footnote-ref]")!;
      const targets = all(preview, `[id="${reference.getAttribute("href")!.slice(1)}"]`);
      expect(targets.map((target) => target.textContent?.trim())).toEqual(["the real note ↩"]);
    },
  );
});

describe("task lists", () => {
  // The same preview shows one note after another: each box must show its
  // own note's mark, never the one drawn there before.
  it("shows each note's own marks when notes are opened one after another", async () => {
    const boxes = (root: HTMLElement) => all(root, "input[type=checkbox]").map((box) => (box as HTMLInputElement).checked);
    const document = (text: string, noteId: number) => (
      <I18nextProvider i18n={i18n}>
        <MarkdownDocument text={text} themeKey="nord" noteId={noteId} />
      </I18nextProvider>
    );
    const { container, rerender } = await act(async () => render(document("- [ ] foo\n- [x] bar", 1)));
    await waitFor(() => expect(boxes(container)).toEqual([false, true]));
    await act(async () => rerender(document("- [ ] one\n- [ ] two", 2)));
    await waitFor(() => expect(all(container, "li").map((item) => item.textContent?.trim())).toEqual(["one", "two"]));
    expect(boxes(container)).toEqual([false, false]);
    await act(async () => rerender(document("- [x] three\n- [x] four", 3)));
    await waitFor(() => expect(boxes(container)).toEqual([true, true]));
  });
});

describe("remote images", () => {
  // The host's answer for every picture: a 1x1 PNG.
  const fetched: string[] = [];
  const png = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==";
  beforeEach(() => {
    fetched.length = 0;
    let made = 0;
    vi.stubGlobal("__HOST_BRIDGE__", {
      invoke: async (command: string, args: { url: string }) => {
        if (command !== "plugin:pictures|fetch") throw new Error(`unexpected ${command}`);
        fetched.push(args.url);
        if (args.url.includes("missing")) throw "cannot fetch the picture: the server answered 404 Not Found";
        return { type: "image/png", data: png };
      },
    });
    vi.spyOn(URL, "createObjectURL").mockImplementation(() => `blob:picture-${++made}`);
  });
  afterEach(() => {
    setRemoteImagesEverywhere(false);
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it.each([
    ['<img src="https://example.com/a.png" alt="a">', "[data-picture-placeholder=blocked]", "aria-label", "a"],
    ["![a](http://example.com/a.png)", "[data-picture-placeholder=blocked]", "aria-label", "a"],
    ["![](//example.com/a.png)", "[data-picture-placeholder=blocked]", "aria-label", "Picture"],
    ["![b](images/b.png)", "img", "src", "images/b.png"],
    ['<picture><source srcset="https://example.com/a.png 1x, b.png 2x"></picture>', "source", "srcset", "b.png 2x"],
    ['<picture><source srcset="https://example.com/a.png 1x"></picture>', "source", "srcset", null],
  ])("%s draws %s[%s] = %j until allowed", async (markdown, selector, attribute, value) => {
    const preview = await renderPreview(markdown);
    expect(preview.querySelector(selector)!.getAttribute(attribute)).toBe(value);
    expect(!!preview.querySelector("[data-remote-images-bar]")).toBe(markdown.includes("//example.com"));
    expect(preview.querySelectorAll("img[src*='example.com'], source[srcset*='example.com']")).toHaveLength(0);
    expect(fetched).toEqual([]);
  });

  // The document's policy keeps CSS from loading them at all, allowed or
  // not: no bar offers what it would not bring.
  it("leaves addresses in CSS to the document's policy", async () => {
    const preview = await renderPreview('<span style="background-image: url(\'https://example.com/x.png\')">s</span>');
    expect(preview.querySelector("[data-remote-images-bar]")).toBeNull();
  });

  it("fetches them through the host in the note once asked, and in every note with the setting", async () => {
    const markdown = '<img src="https://example.com/a.png" alt="a">\n\n<picture><source srcset="https://example.com/s.png 2x, b.png 1x"></picture>';
    const preview = await renderPreview(markdown);
    const bar = preview.querySelector("[data-remote-images-bar]")!;
    expect(bar.textContent).toContain("Remote images in this note are not loaded.");
    await act(async () => bar.querySelector("button")!.click());
    await waitFor(() => expect(preview.querySelector("img")?.getAttribute("src")).toMatch(/^blob:picture-/));
    await waitFor(() => expect(preview.querySelector("source")!.getAttribute("srcset")).toMatch(/^blob:picture-\d+ 2x, b\.png 1x$/));
    expect(preview.querySelector("[data-remote-images-bar]")).toBeNull();
    expect(fetched.sort()).toEqual(["https://example.com/a.png", "https://example.com/s.png"]);

    const other = await renderPreview('<img src="https://example.com/a.png" alt="a"><img src="https://example.com/missing.png" alt="m">', "nord", 2);
    expect(other.querySelectorAll("[data-picture-placeholder=blocked]")).toHaveLength(2);
    await act(async () => setRemoteImagesEverywhere(true));
    // Fetched once per window; a failure leaves its placeholder.
    await waitFor(() => expect(other.querySelector("img")?.getAttribute("src")).toMatch(/^blob:picture-/));
    await waitFor(() => expect(other.querySelector("[data-picture-placeholder=failed]")?.getAttribute("aria-label")).toBe("m"));
    expect(fetched.filter((url) => url.endsWith("/a.png"))).toHaveLength(1);
  });

  // A badge written with its size: the text is cut to the box, not lost.
  it("draws a placeholder's whole text on one line cut with an ellipsis, named by it", async () => {
    const alt = "build passing on every platform we ship for";
    const preview = await renderPreview(`<img src="https://img.example.com/badge.svg" alt="${alt}" width="40" height="20">`, "nord", 3);
    const placeholder = preview.querySelector<HTMLElement>("[data-picture-placeholder]")!;
    expect([placeholder.textContent, placeholder.title, placeholder.getAttribute("role")]).toEqual([alt, alt, "img"]);
    expect(placeholder.style.width).toBe("40px");
    expect(placeholder.className.split(" ")).toEqual(expect.arrayContaining(["truncate", "inline-block", "max-w-full"]));
  });
});

describe("a long note", () => {
  it("shows its opening at once and the whole note, footnotes gathered, once it is parsed", async () => {
    const paragraphs = Array.from({ length: Math.ceil((2 * wholeAtOnce) / 60) }, (_, n) => `Paragraph ${n} with some words in it.`);
    const text = `Opening with a note[^n].\n\n${paragraphs.join("\n\n")}\n\nThe end.\n\n[^n]: Defined at the end.`;
    const { container } = render(
      <Suspense fallback={<p data-testid="waiting" />}>
        <MarkdownDocument text={text} themeKey="nord" />
      </Suspense>,
    );
    const preview = container.querySelector<HTMLElement>("[data-testid=markdown-preview]")!;
    expect(preview.firstElementChild!.textContent).toBe("Opening with a note[^n].");
    expect(preview.textContent).not.toContain("The end.");
    await waitFor(() => expect(preview.textContent).toContain("The end."), { timeout: 15_000 });
    expect(preview.querySelector("sup a[href='#user-content-fn-n']")).not.toBeNull();
    expect(preview.querySelector("section.footnotes li")!.textContent).toContain("Defined at the end.");
  });
});

describe("a long note parsed by a worker", () => {
  // A worker that never answers its first note (a parse that overruns its
  // budget), and parses like the real one from then on.
  class WorkerStuckOnce {
    static made = 0;
    onmessage: ((event: { data: unknown }) => void) | null = null;
    onerror = null;
    private readonly stuck = WorkerStuckOnce.made++ === 0;
    postMessage({ id, text }: { id: number; text: string }) {
      if (this.stuck || !text) return;
      setTimeout(() => this.onmessage?.({ data: { id, kind: "slice", tree: noteTree(text), last: true } }), 0);
    }
    terminate() {}
  }
  afterEach(() => vi.unstubAllGlobals());

  it("says so when the budget runs out, shows the source, and draws the whole note on a retry", { timeout: 30_000 }, async () => {
    vi.stubGlobal("Worker", WorkerStuckOnce);
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const paragraphs = Array.from({ length: Math.ceil((2 * wholeAtOnce) / 40) }, (_, n) => `Paragraph ${n} of the padding.`);
    const text = `# Start\n\n${paragraphs.join("\n\n")}\n\nThe *last* block.`;
    const { container, getByRole, queryByRole } = render(
      <I18nextProvider i18n={i18n}>
        <Suspense fallback={<p data-testid="waiting" />}>
          <MarkdownDocument text={text} themeKey="nord" parseBudget={50} />
        </Suspense>
      </I18nextProvider>,
    );
    const preview = container.querySelector<HTMLElement>("[data-testid=markdown-preview]")!;
    // The preview's own status line (the link messages have one beside it).
    const status = () => within(preview).queryByRole("status");
    expect(status()?.textContent).toBe(i18n.t("editor.renderingRest"));
    expect(preview.getAttribute("aria-busy")).toBe("true");

    const alert = await waitFor(() => getByRole("alert"));
    expect(alert.textContent).toContain(i18n.t("editor.previewTooSlow"));
    expect(preview.querySelector("pre[data-note-source]")!.textContent).toBe(text);
    expect(status()).toBeNull();

    act(() => getByRole("button", { name: i18n.t("editor.retryPreview") }).click());
    await waitFor(() => expect(preview.getAttribute("aria-busy")).toBe("false"), { timeout: 15_000 });
    expect(queryByRole("alert")).toBeNull();
    expect(status()).toBeNull();
    expect(preview.querySelector("h1")!.textContent).toBe("Start");
    expect(preview.querySelector("pre[data-note-source]")).toBeNull();
    const blocks = [...preview.children].filter((child) => child.textContent);
    expect(blocks.at(-1)!.textContent).toBe("The last block.");
    expect(blocks.at(-1)!.querySelector("em")!.textContent).toBe("last");
  });
});

describe("code blocks", () => {
  it.each([
    ["css-extras is coloured as css", "```css-extras\na { color: red }\n```", "language-css", true],
    ["an alias is coloured", "```py\nx = 1\n```", "language-py", true],
    ["sh is not a name of the collection", "```sh\nls -l\n```", "language-sh", false],
    ["objective-c names objective", "```objective-c\nint x;\n```", "language-objective", false],
    ["a capitalised name is not found", "```Bash\nls\n```", "language-Bash", false],
  ])("%s", async (_, markdown, codeClass, coloured) => {
    const preview = await renderPreview(markdown);
    const code = preview.querySelector(`pre > div > code.${codeClass}`);
    expect(code).not.toBeNull();
    expect(code!.querySelectorAll(".token").length > 0).toBe(coloured);
    expect((code!.parentElement as HTMLElement).style.background).not.toBe("");
  });

  it("drops the trailing line break and draws one element per line", async () => {
    const code = (await renderPreview("```js\nlet a = 1;\nlet b = 2;\n```")).querySelector("code.language-js")!;
    expect([...code.children].map((line) => line.textContent)).toEqual(["let a = 1;\n", "let b = 2;"]);
  });

  it("draws a block with a language and no content as an empty themed box", async () => {
    const preview = await renderPreview("```js\n```");
    expect(preview.querySelector("pre > div > code.language-js")!.textContent).toBe("");
  });

  it("draws a block without an info string as plain code in the frame, whatever the theme", async () => {
    const looks = [];
    for (const theme of ["nord", "vs"]) {
      const code = (await renderPreview("```\nplain\n```", theme)).querySelector("pre > code")!;
      looks.push([code.textContent, code.getAttribute("style"), code.className]);
    }
    expect(looks[0]).toEqual(looks[1]);
    expect(looks[0][0]).toBe("plain\n");
    expect(looks[0][1]).toBeNull();
  });

  it("colours with the chosen theme", async () => {
    const backgrounds = [];
    for (const theme of ["nord", "vs"]) {
      const wrapper = (await renderPreview("```css\na{}\n```", theme)).querySelector<HTMLElement>("pre > div")!;
      backgrounds.push(wrapper.style.background);
    }
    expect(backgrounds[0]).not.toBe(backgrounds[1]);
  });
});

describe("code block toolbar", () => {
  // Stand-ins for the two ways of copying: the clipboard API, and the copy
  // command over a selected text field, which reports what it copied.
  function clipboard(writeText: ((text: string) => Promise<void>) | undefined, commandWorks = true) {
    const written = vi.fn(writeText ?? (() => Promise.resolve()));
    Object.defineProperty(navigator, "clipboard", { value: writeText && { writeText: written }, configurable: true });
    const commanded: string[] = [];
    Object.defineProperty(document, "execCommand", {
      value: vi.fn((command: string) => {
        const field = document.activeElement;
        if (command === "copy" && field instanceof HTMLTextAreaElement && commandWorks) commanded.push(field.value);
        return commandWorks;
      }),
      configurable: true,
    });
    return { written, commanded };
  }

  afterEach(() => {
    Reflect.deleteProperty(navigator, "clipboard");
    Reflect.deleteProperty(document, "execCommand");
    vi.useRealTimers();
  });

  const copyButton = (preview: HTMLElement) => preview.querySelector<HTMLButtonElement>("pre button[aria-label='Copy code']")!;
  const status = (preview: HTMLElement) => preview.querySelector("pre [role=status]")!.textContent;

  it.each([
    ["trailing spaces on a line", "```py\nx = 1   \ny = 2\n```", "x = 1   \ny = 2"],
    ["a blank line before the closing fence", "```\na\n\n```", "a\n"],
    ["a blank first line", "```py\n\nx = 1\n```", "\nx = 1"],
    ["a blank first line and no language", "```\n\n  \nplain\n```", "\n  \nplain"],
    ["tabs", "```go\n\tif x {\n\t\treturn\n\t}\n```", "\tif x {\n\t\treturn\n\t}"],
    ["no language", "```\nplain  \n```", "plain  "],
    ["an unknown language", "```nosuchgrammar\nkept\n```", "kept"],
    ["an indented block", "    indented  \n    more\n", "indented  \nmore"],
    ["the note's own line endings", "```js\r\na;\r\nb;\r\n```", "a;\r\nb;"],
    ["no content", "```js\n```", ""],
  ])("copies a block with %s exactly as written between its fences", async (_, markdown, text) => {
    const { written } = clipboard(() => Promise.resolve());
    const preview = await renderPreview(markdown);
    await act(async () => copyButton(preview).click());
    expect(written.mock.calls).toEqual([[text]]);
  });

  it("says Copied once the text is on the clipboard, then goes back", async () => {
    clipboard(() => Promise.resolve());
    const preview = await renderPreview("```py\nx = 1\n```");
    vi.useFakeTimers();
    expect(status(preview)).toBe("");
    await act(async () => copyButton(preview).click());
    expect(status(preview)).toBe("Copied");
    act(() => vi.runAllTimers());
    expect(status(preview)).toBe("");
    expect(copyButton(preview)).not.toBeNull();
  });

  it.each([
    ["refuses", () => Promise.reject(new DOMException("denied", "NotAllowedError")), true, "Copied"],
    ["is missing", undefined, true, "Copied"],
    ["refuses and the copy command fails", () => Promise.reject(new Error("denied")), false, ""],
  ])("when the clipboard %s, copies through a selected field or leaves the button as it was", async (_, writeText, commandWorks, shown) => {
    const { commanded } = clipboard(writeText, commandWorks);
    const preview = await renderPreview("```\nspaced  \n\ttabbed\n```");
    const button = copyButton(preview);
    button.focus();
    await act(async () => button.click());
    expect(commanded).toEqual(commandWorks ? ["spaced  \n\ttabbed"] : []);
    expect(status(preview)).toBe(shown);
    expect(document.querySelector("textarea")).toBeNull();
    expect(document.activeElement).toBe(button);
  });

  it.each([
    ["```python\nx\n```", "python"],
    ["```objective-c\nint x;\n```", "objective-c"],
    ["```c<img_src=x_onerror=alert(1)>\nx\n```", "c<img_src=x_onerror=alert(1)>"],
    ["```\nx\n```", undefined],
    ["    indented\n", undefined],
  ])("labels %j with its language as written, as text", async (markdown, language) => {
    const preview = await renderPreview(markdown);
    const label = preview.querySelector("pre [title='Code language']");
    expect(label?.textContent).toBe(language);
    expect(preview.querySelectorAll("pre img, pre [onerror]")).toHaveLength(0);
  });
});

// What nothing in a rendered note may contain.
const forbiddenElements = "script, style, iframe, frame, object, embed, meta, base, link, form, button, svg, math, template, noscript, textarea";
const urlAttributes = ["href", "src", "poster", "cite", "action", "formaction", "data", "srcset"];

describe("untrusted HTML", () => {
  it.each(hostileNotes)("$name leaves nothing active", async ({ markdown }) => {
    const preview = await renderPreview(markdown);
    expect(all(preview, forbiddenElements)).toEqual([]);
    for (const element of all(preview, "*")) {
      const names = element.getAttributeNames();
      expect(names.filter((name) => name.startsWith("on") || name === "srcdoc" || name.includes(":"))).toEqual([]);
      for (const name of urlAttributes) {
        const value = element.getAttribute(name);
        if (value) expect(value).toMatch(/^(?:https?:|mailto:|[^:]*$)/i);
      }
      expect(["fixed", "absolute", "sticky"]).not.toContain(element.style.position);
      expect(element.classList.contains("fixed") || element.classList.contains("inset-0")).toBe(false);
      if (element.id) expect(element.id).toMatch(/^user-content-/);
    }
  });

  it.each(harmlessNotes)("$name renders", async ({ markdown, selector, text }) => {
    const element = (await renderPreview(markdown)).querySelector(selector);
    expect(element).not.toBeNull();
    if (text !== undefined) expect(element!.textContent).toBe(text);
  });
});

describe("beside the source editor", () => {
  afterEach(() => setFrontMatterAsProperties(false));

  // The lines of the blocks the preview reports to the one who keeps it in
  // step with the source.
  async function blockLines(markdown: string): Promise<number[]> {
    let blocks: () => PreviewBlock[] = () => [];
    const link: PreviewLink = {
      attach: (scroller, found) => {
        if (scroller) blocks = found;
      },
      drawn: () => {},
    };
    await act(async () =>
      render(
        <I18nextProvider i18n={i18n}>
          <PreviewLinkContext value={link}>
            <Suspense>
              <MarkdownDocument text={markdown} themeKey="nord" noteId={1} />
            </Suspense>
          </PreviewLinkContext>
        </I18nextProvider>,
      ),
    );
    return waitFor(() => {
      const lines = blocks().map((block) => block.line);
      if (lines.length === 0) throw new Error("no blocks yet");
      return lines;
    });
  }

  const note = "---\ntitle: x\n---\n# Head\n\npara\ntwo\n\n<div>\n\nraw\n\n</div>\n\n```js\ncode\n```\n\n- a\n- b\n\nfoot[^1]\n\n[^1]: the note\n";
  // A raw HTML element is one block with the Markdown inside it; the
  // footnotes gathered at the end have no place in the source.
  it.each([
    { frontMatter: "Markdown", lines: [1, 2, 4, 6, 9, 15, 19, 22] },
    // Lines count from the note's start, not from below the front matter.
    { frontMatter: "a table", lines: [4, 6, 9, 15, 19, 22] },
  ])("finds each block by the line it starts on, with front matter as $frontMatter", async ({ frontMatter, lines }) => {
    setFrontMatterAsProperties(frontMatter === "a table");
    expect(await blockLines(note)).toEqual(lines);
  });
});
