import { render, screen } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { describe, expect, it } from "vitest";
import type { WorkProgress } from "../data/work-progress";
import { readyLocalisation } from "../testing/localisation";
import { LibraryUpdateLine } from "./library-update-line";

const report = (change: Partial<WorkProgress>): WorkProgress => ({
  work: "migration",
  subject: "sqlite:app.db",
  step: "create_note_search_index",
  stepNumber: 3,
  steps: 7,
  done: 41_200,
  total: 100_000,
  unit: "notes",
  ...change,
});

async function shown(language: string, progress: WorkProgress) {
  const i18n = await readyLocalisation(language);
  render(
    <I18nextProvider i18n={i18n}>
      <LibraryUpdateLine progress={progress} />
    </I18nextProvider>,
  );
  return {
    line: screen.getByRole("status").querySelector("[data-library-update-line]")?.textContent,
    bar: screen.getByRole("progressbar", { name: i18n.t("panel.libraryUpdate.progress") }) as HTMLProgressElement,
  };
}

describe("the library update line", () => {
  it.each([
    ["en", "Updating your library: 41,200 of 100,000 notes"],
    ["fr", "Mise à jour de votre bibliothèque\u00a0: 41\u202f200 sur 100\u202f000 notes"],
    ["de", "Ihre Bibliothek wird aktualisiert: 41.200 von 100.000 Notizen"],
  ])("counts in the words and number format of %s", async (language, expected) => {
    const { line, bar } = await shown(language, report({}));
    expect(line).toBe(expected);
    expect([bar.value, bar.max]).toEqual([41_200, 100_000]);
  });

  it.each([
    ["a step that counts nothing", report({ step: "index_note_by_folder", done: 0, total: 0, unit: "" }), "Updating your library…"],
    ["the copy made first", report({ step: "copy before migration", done: 0, total: 0, unit: "" }), "Updating your library: keeping a copy of it first…"],
    ["a count of something else", report({ unit: "rows", done: 5, total: 10 }), "Updating your library: 5 of 10"],
  ])("shows %s", async (_, progress, expected) => {
    const { line, bar } = await shown("en", progress);
    expect(line).toBe(expected);
    // Without a count the bar says only that work goes on.
    if (progress.total === 0) expect(bar.hasAttribute("value")).toBe(false);
  });
});
