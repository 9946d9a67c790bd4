import { act, screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { renderApp } from "../testing/render-app";

// The home screen has a menu button of its own; the shell's controls the sidebar.
const toggleButton = () => document.querySelector<HTMLElement>("button[aria-controls]")!;
const overlay = () => document.querySelector("aside ~ div[aria-hidden]");
const click = (element: Element) => act(() => (element as HTMLElement).click());

describe("ShellLayout", () => {
  it("starts collapsed, with the labels as tooltips of the two entries", async () => {
    await renderApp("/");
    expect(toggleButton().getAttribute("aria-expanded")).toBe("false");
    expect(overlay()).toBeNull();
    const links = within(screen.getByRole("navigation")).getAllByRole("link");
    expect(links.map((link) => [link.getAttribute("href"), link.textContent])).toEqual([
      ["/", "Home"],
      ["/settings", "Settings"],
    ]);
    expect(links.every((link) => link.querySelector("svg") && link.querySelector(".opacity-0"))).toBe(true);
  });

  it("expands and collapses through the toggle button and collapses through the overlay", async () => {
    await renderApp("/");
    click(toggleButton());
    expect(toggleButton().getAttribute("aria-expanded")).toBe("true");
    expect(overlay()).not.toBeNull();
    expect(screen.getByRole("link", { name: "Home" }).querySelector(".opacity-0")).toBeNull();

    click(overlay()!);
    expect(toggleButton().getAttribute("aria-expanded")).toBe("false");
    expect(overlay()).toBeNull();

    click(toggleButton());
    click(toggleButton());
    expect(overlay()).toBeNull();
  });

  it("keeps the sidebar state while moving between the screens", async () => {
    await renderApp("/");
    click(toggleButton());

    click(screen.getByRole("link", { name: "Settings" }));
    expect(screen.getByRole("heading", { level: 1, name: "Settings" })).toBeTruthy();
    expect(overlay()).not.toBeNull();

    click(screen.getByRole("link", { name: "Home" }));
    expect(screen.queryByRole("heading", { level: 1, name: "Settings" })).toBeNull();
    expect(toggleButton().getAttribute("aria-expanded")).toBe("true");
  });

  it.each([
    { path: "/", screen: "No Note Selected" },
    { path: "/settings", screen: "Settings" },
  ])("draws the screen for $path inside the shell", async ({ path, screen: heading }) => {
    await renderApp(path);
    expect(screen.getByRole("navigation")).toBeTruthy();
    expect(screen.getByRole("heading", { name: heading })).toBeTruthy();
  });

  it("draws nothing at all for a path outside the route table", async () => {
    await renderApp("/nowhere");
    expect(document.body.querySelector("aside, nav, main, button")).toBeNull();
  });
});
