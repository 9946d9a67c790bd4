import { describe, expect, it } from "vitest";
import { waitFor } from "@testing-library/react";
import { createEditor } from "./create-editor";

// The marks in the lines, as the text they cover: the Markdown's own
// (fences, info strings) and those a fenced block's code gets.
function colouredWords(parent: HTMLElement) {
  return [...parent.querySelectorAll(".cm-line span")].map((span) => span.textContent);
}

describe("fenced code in the source editor", () => {
  it.each([
    ["python", "def total(items):\n    return None", "def"],
    ["py", "def total(items):\n    return None", "def"],
    ["bash", "for f in *.md; do\n  echo \"$f\"\ndone", "for"],
    ["js", "const x = 1;", "const"],
  ])("is coloured by its language, %s", async (language, code, keyword) => {
    const parent = document.body.appendChild(document.createElement("div"));
    const editor = createEditor(parent, { text: `# T\n\n\`\`\`${language}\n${code}\n\`\`\`\n`, placeholder: "", label: "", phrases: {}, onChange: () => undefined });
    try {
      await waitFor(() => expect(colouredWords(parent)).toContain(keyword), { timeout: 10_000 });
    } finally {
      editor.destroy();
      parent.remove();
    }
  });

  it("leaves a block of an unknown language, and one without a language, in the code colour alone", async () => {
    const parent = document.body.appendChild(document.createElement("div"));
    const editor = createEditor(parent, { text: "```nolang\nfor x in y\n```\n\n```\nfor x in y\n```\n", placeholder: "", label: "", phrases: {}, onChange: () => undefined });
    await new Promise((resolve) => setTimeout(resolve, 300));
    expect(colouredWords(parent).filter((words) => /for|x|in|y/.test(words ?? ""))).toEqual([]);
    editor.destroy();
    parent.remove();
  });
});
