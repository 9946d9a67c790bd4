import { invokeCommand } from "./bridge";

// Pictures from other hosts, once the user allowed them. The document's
// policy lets it load pictures only from its own origin, data: and blob:,
// so the host fetches the picture (http and https only, image types only,
// bounded in size and time) and the page shows it from a blob: address.

interface FetchedPicture {
  type: string;
  data: string; // base64
}

// Addresses already asked for, with their blob: address; a picture shown
// by several notes, or drawn again, is fetched once per window.
const fetched = new Map<string, Promise<string>>();
// Those that have arrived, for drawing them again at once, oldest first.
const arrived = new Map<string, { shown: string; bytes: number }>();
// The arrived pictures are kept within this many bytes; the oldest go
// first (their blob: addresses freed, a picture on screen stays drawn).
const keptBytes = 64 * 1024 * 1024;
let arrivedBytes = 0;

function bytesOf(base64: string): Uint8Array<ArrayBuffer> {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let at = 0; at < text.length; at++) bytes[at] = text.charCodeAt(at);
  return bytes;
}

function forgetOldest() {
  while (arrivedBytes > keptBytes && arrived.size > 1) {
    const [oldest, picture] = arrived.entries().next().value!;
    arrived.delete(oldest);
    fetched.delete(oldest);
    arrivedBytes -= picture.bytes;
    URL.revokeObjectURL(picture.shown);
  }
}

async function fetchPicture(address: string): Promise<string> {
  const picture = await invokeCommand<FetchedPicture>("plugin:pictures|fetch", { url: address });
  const bytes = bytesOf(picture.data);
  const shown = URL.createObjectURL(new Blob([bytes], { type: picture.type }));
  arrived.set(address, { shown, bytes: bytes.length });
  arrivedBytes += bytes.length;
  forgetOldest();
  return shown;
}

// The blob: address of a picture that has already arrived.
export function arrivedPicture(address: string): string | undefined {
  return arrived.get(address)?.shown;
}

// The blob: address of the picture at `address` (absolute, http or https);
// rejects with the host's text when it could not be fetched. A failure is
// not kept: the next drawing asks again.
export function remotePicture(address: string): Promise<string> {
  let picture = fetched.get(address);
  if (!picture) {
    picture = fetchPicture(address);
    fetched.set(address, picture);
    picture.catch(() => fetched.delete(address));
  }
  return picture;
}
