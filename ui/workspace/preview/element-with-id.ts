// The element under `container` whose id is `id`, compared as text: an id
// from a note or an address may hold any character, and not every engine a
// preview runs in can escape it for a selector.
export function elementWithId(container: ParentNode, id: string): Element | undefined {
  for (const element of container.querySelectorAll("[id]")) if (element.id === id) return element;
  return undefined;
}
