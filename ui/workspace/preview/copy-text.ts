// Puts text on the clipboard; false when neither way worked. The clipboard
// API is missing or refuses on some origins (WebKitGTK's custom scheme), so
// the old way, a selected text field and the copy command, stands in.
export async function copyText(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return copyThroughSelection(text);
  }
}

function copyThroughSelection(text: string): boolean {
  const focused = document.activeElement;
  const field = document.createElement("textarea");
  field.value = text;
  field.readOnly = true;
  field.setAttribute("aria-hidden", "true");
  // Fixed at the corner, so selecting it scrolls nothing.
  Object.assign(field.style, { position: "fixed", top: "0", left: "0", opacity: "0" });
  document.body.append(field);
  try {
    field.focus({ preventScroll: true });
    field.select();
    return document.execCommand("copy");
  } catch {
    return false;
  } finally {
    field.remove();
    // A keyboard user stays on the button.
    if (focused instanceof HTMLElement) focused.focus({ preventScroll: true });
  }
}
