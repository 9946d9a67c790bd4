// Whoever shows the Trash's count hears of every change to it the page
// makes: deletions by the note store, restores and removals by the Trash.
const listeners = new Set<() => void>();

export function onTrashChange(listener: () => void): () => void {
  listeners.add(listener);
  return () => void listeners.delete(listener);
}

export function trashChanged(): void {
  for (const listener of [...listeners]) listener();
}
