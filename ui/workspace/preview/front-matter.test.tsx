import { act, render, waitFor } from "@testing-library/react";
import type { i18n as I18n } from "i18next";
import { Suspense } from "react";
import { I18nextProvider } from "react-i18next";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { setFrontMatterAsProperties } from "../../preferences/front-matter";
import { readyLocalisation } from "../../testing/localisation";
import { frontMatterOf } from "./front-matter";
import MarkdownDocument from "./markdown-document";

describe("frontMatterOf", () => {
  it.each([
    {
      name: "keys and values, quotes dropped, the body after the closing line",
      text: '---\ntitle: "Deploying"\norder: 10\nurl: https://x.org/a:b\n---\n# Body',
      properties: [
        ["title", "Deploying"],
        ["order", "10"],
        ["url", "https://x.org/a:b"],
      ],
      body: "# Body",
    },
    {
      name: "nested values kept as their source, closed by ...",
      text: "---\ntags:\n  - deploy\n  - ops\nauthor:\n  name: Ann\n  mail: a@b.c\nempty:\n...\nrest\n",
      properties: [
        ["tags", "- deploy\n- ops"],
        ["author", "name: Ann\nmail: a@b.c"],
        ["empty", ""],
      ],
      body: "rest\n",
    },
    {
      name: "Windows line ends, and a line before any key shown as it is",
      text: "---\r\n# a comment\r\nkey: value\r\n---\r\nbody",
      properties: [
        ["", "# a comment"],
        ["key", "value"],
      ],
      body: "body",
    },
  ])("$name", ({ text, properties, body }) => {
    const found = frontMatterOf(text)!;
    expect(found.properties.map(({ key, value }) => [key, value])).toEqual(properties);
    expect(found.body).toBe(body);
  });

  it.each([
    ["no closing line", "---\ntitle: x\n# Heading"],
    ["not at the very start", "\n---\ntitle: x\n---\n"],
    ["a longer rule", "----\ntitle: x\n----\n"],
  ])("finds none with %s", (_, text) => {
    expect(frontMatterOf(text)).toBeNull();
  });
});

describe("front matter in the preview", () => {
  let i18n: I18n;
  beforeAll(async () => {
    i18n = await readyLocalisation();
  });
  afterEach(() => setFrontMatterAsProperties(false));

  const note = "---\ntitle: Deploying\norder: 10\n---\n# Steps\n";
  async function preview(): Promise<HTMLElement> {
    const { container } = await act(async () =>
      render(
        <I18nextProvider i18n={i18n}>
          <Suspense>
            <MarkdownDocument text={note} themeKey="nord" noteId={1} />
          </Suspense>
        </I18nextProvider>,
      ),
    );
    return waitFor(() => container.querySelector<HTMLElement>("[data-testid=markdown-preview]")!);
  }

  it("is Markdown by default: a rule and a heading", async () => {
    const shown = await preview();
    expect(shown.querySelector("table")).toBeNull();
    expect([...shown.querySelectorAll("hr, h2, h1")].map((element) => element.tagName)).toEqual(["HR", "H2", "H1"]);
    expect(shown.querySelector("h2")!.textContent).toBe("title: Deploying\norder: 10");
  });

  it("is a table of properties with the setting on, followed by the rest of the note", async () => {
    setFrontMatterAsProperties(true);
    const shown = await preview();
    const table = shown.querySelector("table[data-front-matter]")!;
    expect(table.getAttribute("aria-label")).toBe("Front matter properties");
    expect([...table.querySelectorAll("tr")].map((row) => [...row.children].map((cell) => cell.textContent))).toEqual([
      ["title", "Deploying"],
      ["order", "10"],
    ]);
    expect([...shown.querySelectorAll("hr, h2, h1")].map((element) => element.textContent)).toEqual(["Steps"]);
  });
});
