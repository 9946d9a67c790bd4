// A character typed at the caret is drawn by the web engine in its key
// stroke's own frame, and the source editor reads it into its document just
// after that frame is painted. Until then the editor's text is one key
// behind the screen, so whatever comes next (another key or input, a press,
// a drop, the page hidden, another note opened) first has the editor read it.
//
// This part lives outside the editor's own chunk: the listeners are there
// before any other, long before the editor is fetched.

let pendingRead: (() => void) | null = null;

// The editor hands over how to read the key it left to the engine.
export function awaitTypedKey(read: () => void) {
  pendingRead = read;
}

// Reads the typed key still waiting, if there is one.
export function readTypedKey() {
  const read = pendingRead;
  pendingRead = null;
  read?.();
}

// Installed ahead of every other listener of the window, so that the key is
// read before any handler of what follows it looks at the editor's text.
export function readTypedKeyFirst(target: Window) {
  for (const type of ["keydown", "beforeinput", "pointerdown", "mousedown", "drop", "pagehide", "visibilitychange"]) {
    target.addEventListener(type, readTypedKey, { capture: true });
  }
}
