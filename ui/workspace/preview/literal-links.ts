import type { MarkdownIt, StateCore, Token } from "markdown-it";

// Bare web and mail addresses in text become links, as on GitHub: "www."
// or "http(s)://" and what follows up to white space or "<", less trailing
// punctuation and an unmatched ")", and "name@domain.tld". Written with
// small expressions that every engine compiles: a general link finder's
// patterns (hundreds of domain endings) run several times slower in some
// engines than the whole rest of the Markdown.

const webStart = /(?:https?:\/\/|www\.)/gi;
const domain = /^[A-Za-z0-9_-]+(?:\.[A-Za-z0-9_-]+)*/;
const email = /[A-Za-z0-9._+-]+@[A-Za-z0-9_-]+(?:\.[A-Za-z0-9_-]+)+/g;

interface Found {
  start: number;
  end: number;
  href: string;
}

// Characters after which an address may start: a "www." one after white
// space or emphasis marks, one with its scheme after anything but a letter.
function startsHere(text: string, at: number, www: boolean): boolean {
  if (at === 0) return true;
  return www ? /[\s*_~(]/.test(text[at - 1]) : !/[A-Za-z]/.test(text[at - 1]);
}

// The address's end once trailing punctuation, an entity-like "&name;" and
// closing parentheses that open nowhere in it are left out.
function trimmedEnd(text: string, start: number, end: number): number {
  for (;;) {
    const last = text[end - 1];
    if (/[?!.,:*_~'"]/.test(last)) end--;
    else if (last === ";") {
      const entity = /&[A-Za-z0-9]+;$/.exec(text.slice(start, end));
      if (!entity) break;
      end -= entity[0].length;
    } else if (last === ")") {
      const part = text.slice(start, end);
      if ((part.match(/\(/g)?.length ?? 0) < (part.match(/\)/g)?.length ?? 0)) end--;
      else break;
    } else break;
  }
  return end;
}

function webAddresses(text: string, found: Found[]) {
  webStart.lastIndex = 0;
  for (let match = webStart.exec(text); match; match = webStart.exec(text)) {
    const start = match.index;
    const www = /^www\./i.test(match[0]);
    if (!startsHere(text, start, www)) continue;
    const afterStart = start + match[0].length;
    const host = domain.exec(text.slice(afterStart))?.[0];
    // A domain needs a dot after "www." and must not end in an underscore
    // part ("www.a_b" is not an address).
    if (!host || (www && !host.includes("."))) continue;
    if (host.split(".").slice(-2).some((part) => part.includes("_"))) continue;
    let end = afterStart + host.length;
    while (end < text.length && !/[\s<]/.test(text[end])) end++;
    end = trimmedEnd(text, start, end);
    if (end <= afterStart) continue;
    const written = text.slice(start, end);
    found.push({ start, end, href: /^www\./i.test(written) ? `http://${written}` : written });
    webStart.lastIndex = end;
  }
}

function mailAddresses(text: string, found: Found[]) {
  email.lastIndex = 0;
  for (let match = email.exec(text); match; match = email.exec(text)) {
    const start = match.index;
    let end = start + match[0].length;
    // A final dot ends the sentence; a final "-" or "_" is no domain.
    while (text[end - 1] === ".") end--;
    if (/[-_]$/.test(text.slice(start, end)) || /[/:]/.test(text[start - 1] ?? "")) continue;
    if (!text.slice(start, end).split("@")[1].includes(".")) continue;
    found.push({ start, end, href: `mailto:${text.slice(start, end)}` });
  }
}

export function addressesIn(text: string): Found[] {
  const found: Found[] = [];
  if (text.includes("www.") || text.includes("WWW.") || text.includes("://")) webAddresses(text, found);
  if (text.includes("@")) mailAddresses(text, found);
  found.sort((a, b) => a.start - b.start);
  // An address inside another (a mail address in a web one) is not another.
  return found.filter((address, index) => index === 0 || address.start >= found[index - 1].end);
}

function linkTokens(state: StateCore, text: string, addresses: Found[], level: number): Token[] {
  const tokens: Token[] = [];
  let at = 0;
  const push = (type: string, tag: string, nesting: -1 | 0 | 1) => {
    const token = new state.Token(type, tag, nesting);
    token.level = level;
    tokens.push(token);
    return token;
  };
  for (const address of addresses) {
    if (address.start > at) push("text", "", 0).content = text.slice(at, address.start);
    const open = push("link_open", "a", 1);
    open.attrs = [["href", state.md.normalizeLink(address.href)]];
    open.markup = "linkify";
    open.info = "auto";
    push("text", "", 0).content = text.slice(address.start, address.end);
    const close = push("link_close", "a", -1);
    close.markup = "linkify";
    close.info = "auto";
    at = address.end;
  }
  if (at < text.length) push("text", "", 0).content = text.slice(at);
  return tokens;
}

function literalLinks(state: StateCore) {
  for (const block of state.tokens) {
    if (block.type !== "inline" || !block.children) continue;
    const content = block.content;
    if (!content.includes(".") || !(content.includes("www.") || content.includes("WWW.") || content.includes("://") || content.includes("@"))) continue;
    const children: Token[] = [];
    let inLink = 0;
    for (const token of block.children) {
      if (token.type === "link_open") inLink++;
      else if (token.type === "link_close") inLink--;
      else if (token.type === "html_inline") {
        if (/^<a[>\s]/i.test(token.content)) inLink++;
        else if (/^<\/a\s*>/i.test(token.content)) inLink = Math.max(0, inLink - 1);
      }
      if (token.type !== "text" || inLink > 0) {
        children.push(token);
        continue;
      }
      const addresses = addressesIn(token.content);
      if (addresses.length === 0) children.push(token);
      else children.push(...linkTokens(state, token.content, addresses, token.level));
    }
    block.children = children;
  }
}

export function literalLinksPlugin(markdown: MarkdownIt) {
  markdown.core.ruler.after("inline", "literal_links", literalLinks);
}
