import type { Element, Root } from "hast";
import { EXIT, visit } from "unist-util-visit";
import { srcsetCandidates, srcsetOf } from "./safe-html";

// Which pictures of a note come from other hosts, for the bar that offers
// to load them. This is not what keeps them out: the document's policy lets
// it load nothing from another origin, however a note names an address (in
// CSS too); a picture the user allowed is fetched by the host and shown
// from a blob: address (note-pictures.tsx). Remote addresses in CSS are
// never loaded, so they are not counted.

// An address on another host than the document's own; data: and blob:
// images, and addresses within the document, are not remote.
function isRemote(address: string): boolean {
  return remoteAddress(address) !== null;
}

// The absolute form of a remote address, or null when it is not remote.
export function remoteAddress(address: string): string | null {
  let url: URL;
  try {
    url = new URL(address.trim(), document.baseURI);
  } catch {
    return null;
  }
  return (url.protocol === "http:" || url.protocol === "https:") && url.origin !== location.origin ? url.href : null;
}

// Marks a picture whose address was taken out, so that it is drawn as a
// placeholder with its text.
export const blockedMark = "dataRemotePicture";

// Takes every remote picture address out of one element (or, when `change`
// is off, only counts them): its src and the remote candidates of its
// srcset.
function stripElement(node: Element, change = true): number {
  let taken = 0;
  const src = node.properties.src;
  if (typeof src === "string" && isRemote(src)) {
    if (change) {
      delete node.properties.src;
      node.properties[blockedMark] = "blocked";
    }
    taken++;
  }
  const srcset = node.properties.srcSet;
  if (typeof srcset === "string") {
    const candidates = srcsetCandidates(srcset);
    const kept = candidates.filter(([address]) => !isRemote(address));
    if (kept.length < candidates.length) {
      taken++;
      if (change && kept.length) node.properties.srcSet = srcsetOf(kept);
      else if (change) delete node.properties.srcSet;
    }
  }
  return taken;
}

// The tree without its remote pictures, and how many were taken out. A
// tree with none comes back as it was; otherwise a copy is changed.
export function withoutRemoteImages(tree: Root): { tree: Root; blocked: number } {
  let found = 0;
  visit(tree, "element", (node: Element) => {
    found = stripElement(node, false);
    if (found) return EXIT;
  });
  if (!found) return { tree, blocked: 0 };
  const copy = structuredClone(tree);
  let blocked = 0;
  visit(copy, "element", (node: Element) => {
    blocked += stripElement(node);
  });
  return { tree: copy, blocked };
}
