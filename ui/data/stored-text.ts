// What a text column holds when another program wrote the file: SQLite
// keeps any value in any column. The host answers an integer or a real as a
// number, a BLOB as an array of bytes, and NULL or text that is not UTF-8
// as null. The page reads such columns through these, never as they came.

// The value as text: text as it is, a number as its text; none for a value
// that is no text at all (NULL, a BLOB, bytes that are not UTF-8).
export function storedText(value: unknown): string | null {
  if (typeof value === "string") return value;
  if (typeof value === "number") return String(value);
  return null;
}

// Rows whose `field` is text already are kept as they are, so a library of
// well-formed rows costs one type test per row; the others get the value's
// text, or `fallback`.
export function withTextIn<Row extends object>(rows: Row[], field: keyof Row & string, fallback = ""): Row[] {
  if (rows.every((row) => typeof row[field] === "string")) return rows;
  return rows.map((row) => (typeof row[field] === "string" ? row : { ...row, [field]: storedText(row[field]) ?? fallback }));
}
