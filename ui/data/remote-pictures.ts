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
// The blob: addresses of those that have arrived, for drawing them again
// at once.
const arrived = new Map<string, string>();
// Pictures kept at most; the oldest go first (their blob: addresses freed).
const keptPictures = 200;

function bytesOf(base64: string): Uint8Array<ArrayBuffer> {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let at = 0; at < text.length; at++) bytes[at] = text.charCodeAt(at);
  return bytes;
}

async function fetchPicture(address: string): Promise<string> {
  const picture = await invokeCommand<FetchedPicture>("plugin:pictures|fetch", { url: address });
  const shown = URL.createObjectURL(new Blob([bytesOf(picture.data)], { type: picture.type }));
  if (fetched.has(address)) arrived.set(address, shown);
  return shown;
}

// The blob: address of a picture that has already arrived.
export function arrivedPicture(address: string): string | undefined {
  return arrived.get(address);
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
    if (fetched.size > keptPictures) {
      const [oldest, shown] = fetched.entries().next().value!;
      fetched.delete(oldest);
      arrived.delete(oldest);
      shown.then(URL.revokeObjectURL, () => {});
    }
  }
  return picture;
}
