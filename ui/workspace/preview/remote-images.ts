import type { Element, Root } from "hast";
import { EXIT, visit } from "unist-util-visit";
import { srcsetCandidates, srcsetOf } from "./safe-html";

// An address on another host than the document's own; data: and blob:
// images, and addresses within the document, are not remote.
export function isRemote(address: string): boolean {
  let url: URL;
  try {
    url = new URL(address.trim(), document.baseURI);
  } catch {
    return false;
  }
  return (url.protocol === "http:" || url.protocol === "https:") && url.origin !== location.origin;
}

// The addresses a CSS value loads: url(...) and the strings of image-set().
function cssAddresses(value: string): string[] {
  const addresses = [...value.matchAll(/url\(\s*(["']?)(.*?)\1\s*\)/gi)].map((match) => match[2]);
  for (const set of value.matchAll(/image-set\(([^)]*)\)/gi)) {
    addresses.push(...[...set[1].matchAll(/(["'])(.*?)\1/g)].map((match) => match[2]));
  }
  return addresses;
}

const loadingAttributes = ["src", "poster"] as const;

// Takes every remote image out of one element (or, when `change` is off,
// only counts them): its remote addresses, srcset candidates and style
// declarations.
function stripElement(node: Element, probe: CSSStyleDeclaration, change = true): number {
  let taken = 0;
  for (const name of loadingAttributes) {
    const value = node.properties[name];
    if (typeof value === "string" && isRemote(value)) {
      if (change) delete node.properties[name];
      taken++;
    }
  }
  const srcset = node.properties.srcSet;
  if (typeof srcset === "string") {
    const candidates = srcsetCandidates(srcset);
    const kept = candidates.filter(([address]) => !isRemote(address));
    if (kept.length < candidates.length) {
      taken++;
      if (!change) return taken;
      if (kept.length) node.properties.srcSet = srcsetOf(kept);
      else delete node.properties.srcSet;
    }
  }
  const style = node.properties.style;
  if (typeof style === "string" && /url\(|image-set\(/i.test(style)) {
    probe.cssText = style;
    for (const property of [...probe]) {
      if (cssAddresses(probe.getPropertyValue(property)).some(isRemote)) {
        probe.removeProperty(property);
        taken++;
      }
    }
    if (!change) return taken;
    node.properties.style = probe.cssText;
    if (!node.properties.style) delete node.properties.style;
  }
  return taken;
}

// The tree without its remote images, and how many were taken out. A tree
// with none comes back as it was; otherwise a copy is changed.
export function withoutRemoteImages(tree: Root): { tree: Root; blocked: number } {
  const probe = document.createElement("div").style;
  let found = 0;
  visit(tree, "element", (node: Element) => {
    found = stripElement(node, probe, false);
    if (found) return EXIT;
  });
  if (!found) return { tree, blocked: 0 };
  const copy = structuredClone(tree);
  let blocked = 0;
  visit(copy, "element", (node: Element) => {
    blocked += stripElement(node, probe);
  });
  return { tree: copy, blocked };
}
