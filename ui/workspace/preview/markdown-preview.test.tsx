import { render, screen } from "@testing-library/react";
import type { i18n as I18n } from "i18next";
import { I18nextProvider } from "react-i18next";
import { beforeAll, expect, it, vi } from "vitest";
import { readyLocalisation } from "../../testing/localisation";
import { MarkdownPreview } from "./markdown-preview";

// A document that fails to draw one particular note.
vi.mock("./markdown-document", () => ({
  default: ({ text }: { text: string }) => {
    if (text === "breaks") throw new RangeError("Maximum call stack size exceeded");
    return <p>{text}</p>;
  },
}));

let i18n: I18n;
beforeAll(async () => {
  i18n = await readyLocalisation();
});

it("shows a short message in place of a preview that fails, keeps the window, and tries the next text", async () => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  const page = (text: string) => (
    <I18nextProvider i18n={i18n}>
      <button type="button">Save</button>
      <MarkdownPreview text={text} themeKey="nord" />
    </I18nextProvider>
  );
  const { rerender } = render(page("breaks"));
  expect((await screen.findByRole("alert")).textContent).toBe(i18n.t("editor.previewFailed"));
  expect(screen.getByRole("button", { name: "Save" })).toBeTruthy();

  rerender(page("fine"));
  expect(await screen.findByText("fine")).toBeTruthy();
  expect(screen.queryByRole("alert")).toBeNull();
});
