import { noteTree } from "./note-tree";

// Turns a note into its sanitised tree away from the main thread, so a long
// note does not hold up the window while it is parsed.
self.onmessage = (event: MessageEvent<{ id: number; text: string }>) => {
  const { id, text } = event.data;
  try {
    self.postMessage({ id, tree: noteTree(text) });
  } catch (error) {
    self.postMessage({ id, error: String(error) });
  }
};
