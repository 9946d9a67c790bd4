// Sets of ids kept in React state: the same set back when nothing changes,
// so that nothing is drawn again for it.
export const withId = (ids: ReadonlySet<number>, id: number) => (ids.has(id) ? ids : new Set(ids).add(id));

export const withoutId = (ids: ReadonlySet<number>, id: number) => {
  if (!ids.has(id)) return ids;
  const rest = new Set(ids);
  rest.delete(id);
  return rest;
};
