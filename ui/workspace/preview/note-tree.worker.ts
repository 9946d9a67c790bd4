import { noteTree } from "./note-tree";

// Turns a note into its sanitised tree away from the main thread, so a long
// note does not hold up the window while it is parsed.
self.onmessage = (event: MessageEvent<string>) => {
  try {
    self.postMessage({ tree: noteTree(event.data) });
  } catch (error) {
    self.postMessage({ error: String(error) });
  }
};
