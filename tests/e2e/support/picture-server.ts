import http from "node:http";
import type { AddressInfo } from "node:net";

// A server on 127.0.0.1 that answers every path with something loadable of
// the kind its extension names and records each request, to show which
// ways of naming an address in a note reach the network.
export interface PictureServer {
  origin: string;
  requested: () => string[];
  stop: () => Promise<void>;
}

// A 1x1 PNG.
const png = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==", "base64");

const answers: Record<string, [string, Buffer | string]> = {
  ".png": ["image/png", png],
  ".css": ["text/css", "body { outline: 1px solid red }"],
  ".woff": ["font/woff", ""],
  ".svg": ["image/svg+xml", "<svg xmlns='http://www.w3.org/2000/svg'><filter id='f'/></svg>"],
};

export async function startPictureServer(): Promise<PictureServer> {
  const requested: string[] = [];
  const server = http.createServer((request, response) => {
    const path = new URL(request.url ?? "/", "http://127.0.0.1").pathname;
    requested.push(path);
    const [type, body] = answers[/\.\w+$/.exec(path)?.[0] ?? ".png"] ?? answers[".png"];
    response.writeHead(200, { "Content-Type": type, "Access-Control-Allow-Origin": "*" });
    response.end(body);
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;
  return {
    origin: `http://127.0.0.1:${port}`,
    requested: () => [...requested],
    stop: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}

// Every way a note has been found to name a remote address, each fetching
// its own path, and the three pictures the user's consent brings in.
export function remoteRoutesNote(origin: string): string {
  const box = "width: 24px; height: 24px;";
  const escaped = origin.replace(/[:/]/g, (character) => `\\${character}`);
  return [
    `![plain](${origin}/plain.png)`,
    `<img src="${origin}/img.png" alt="img">`,
    `<img srcset="${origin}/img-srcset.png 1x" alt="srcset">`,
    `<picture><source srcset="${origin}/source.png 1x"><img alt="picture"></picture>`,
    `<div style="${box} background: url(${origin}/background.png)">a</div>`,
    `<div style="${box} --s: '${origin}/image-set-var.png'; background-image: image-set(var(--s) 1x)">b</div>`,
    `<div style="${box} --s: '${origin}/webkit-image-set-var.png'; background-image: -webkit-image-set(var(--s) 1x)">c</div>`,
    `<div style="${box} background: var(--unset, url(${origin}/var-fallback.png))">d</div>`,
    `<div style="${box} --u: url(${origin}/custom-property.png); background-image: var(--u)">e</div>`,
    `<div style="${box} background-image: url(${escaped}/escaped.png)">f</div>`,
    `<div style="${box} cursor: url(${origin}/cursor.png), auto">g</div>`,
    `<div style="${box} border: 4px solid; border-image: url(${origin}/border-image.png) 4">h</div>`,
    `<ul style="list-style-image: url(${origin}/list-style.png)"><li>i</li></ul>`,
    `<div style="${box} mask-image: url(${origin}/mask.png); -webkit-mask-image: url(${origin}/webkit-mask.png)">j</div>`,
    `<div style="${box} filter: url(${origin}/filter.svg#f)">k</div>`,
    `<style>@import url(${origin}/import.css); @font-face { font-family: remote; src: url(${origin}/font.woff) }</style>`,
    `<p style="font-family: remote">l</p>`,
    `<video poster="${origin}/poster.png" width="24" height="24"></video>`,
    `<svg width="24" height="24"><image href="${origin}/svg-image.png" width="24" height="24"/></svg>`,
    "END-OF-NOTE",
  ].join("\n\n");
}

// What the host fetches once the user allowed the note's pictures.
export const consentedPictures = ["/img.png", "/plain.png", "/source.png"];
