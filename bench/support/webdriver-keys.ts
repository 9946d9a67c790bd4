// Key presses in the real window through WebDriver's action API, which goes
// to whatever has focus (the element commands focus their element first and
// may move its caret). Keys are characters or WebDriver's key codes:
// "\uE009" Control, "\uE010" End.

// Presses the keys together: down in order, up in reverse.
export async function pressKeys(driverBase: string, sessionId: string, keys: string[]): Promise<void> {
  const actions = [
    ...keys.map((value) => ({ type: "keyDown", value })),
    ...[...keys].reverse().map((value) => ({ type: "keyUp", value })),
  ];
  const response = await fetch(`${driverBase}/session/${sessionId}/actions`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ actions: [{ type: "key", id: "keyboard", actions }] }),
  });
  const answer = await response.json();
  if (answer?.value?.error) throw new Error(`actions: ${answer.value.error} ${answer.value.message}`);
}
