import { describe, expect, it } from "vitest";
import { ShellPage } from "../support/pages/shell-page";
import { uiSession } from "../support/ui-session";

const session = uiSession();
const narrow = 600;

describe("application shell", () => {
  it("draws nothing until the catalogues have arrived", async () => {
    const shell = await session.page(ShellPage);
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    let requested!: () => void;
    const catalogueRequested = new Promise<void>((resolve) => (requested = resolve));
    await shell.page.route("**/locales/en/translation.json", async (route) => {
      requested();
      await held;
      await route.continue();
    });

    await shell.page.goto(shell.origin, { waitUntil: "load" });
    await catalogueRequested;
    await shell.page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    expect(await shell.rootIsEmpty()).toBe(true);

    release();
    await shell.waitUntilDrawn();
    expect(await shell.page.getByRole("heading", { name: "No Note Selected" }).count()).toBe(1);
    expect(await shell.entry("Home").count()).toBe(1);
  });

  // Start narrow, expand or not with the toggle button, then set the width.
  it.each([
    { width: 600, expanded: false, sidebar: { x: -80, width: 80 }, toggle: true, overlay: false, tooltips: true },
    { width: 600, expanded: true, sidebar: { x: 0, width: 256 }, toggle: true, overlay: true, tooltips: false },
    { width: 767, expanded: false, sidebar: { x: -80, width: 80 }, toggle: true, overlay: false, tooltips: true },
    { width: 768, expanded: false, sidebar: { x: 0, width: 80 }, toggle: false, overlay: false, tooltips: true },
    { width: 768, expanded: true, sidebar: { x: 0, width: 256 }, toggle: false, overlay: false, tooltips: false },
    { width: 1280, expanded: false, sidebar: { x: 0, width: 80 }, toggle: false, overlay: false, tooltips: true },
    { width: 1280, expanded: true, sidebar: { x: 0, width: 256 }, toggle: false, overlay: false, tooltips: false },
  ])("at $width px, expanded=$expanded", async ({ width, expanded, sidebar, toggle, overlay, tooltips }) => {
    const shell = await session.page(ShellPage, { width: narrow });
    await shell.open("/");
    if (expanded) await shell.toggleSidebar();
    await shell.resize(width);

    expect(await shell.sidebarBox()).toEqual(sidebar);
    expect(await shell.toggleButton.isVisible()).toBe(toggle);
    expect(await shell.overlay.isVisible()).toBe(overlay);
    expect(await shell.labelIsTooltip("Home")).toBe(tooltips);
    expect(await shell.screenLeftMargin()).toBe("80px");
  });

  it("brings the overlay and the toggle button back when a widened window narrows again", async () => {
    const shell = await session.page(ShellPage, { width: narrow });
    await shell.open("/");
    await shell.toggleSidebar();
    await shell.resize(1024);
    await shell.resize(narrow);

    expect(await shell.overlay.isVisible()).toBe(true);
    await shell.toggleSidebar();
    expect(await shell.sidebarBox()).toEqual({ x: -80, width: 80 });
  });

  it("on a narrow window keeps the sidebar open while the user moves between screens", async () => {
    const shell = await session.page(ShellPage, { width: narrow });
    await shell.open("/");
    await shell.toggleSidebar();

    await shell.goTo("Settings");
    await shell.page.waitForURL("**/settings");
    expect(await shell.heading()).toBe("Settings");
    expect(await shell.overlay.isVisible()).toBe(true);

    await shell.closeWithOverlay();
    expect(await shell.overlay.isVisible()).toBe(false);
    expect(await shell.sidebarBox()).toEqual({ x: -80, width: 80 });
  });

  it("shows a collapsed entry's tooltip only while the pointer is over it", async () => {
    const shell = await session.page(ShellPage);
    await shell.open("/");
    expect(await shell.labelOpacity("Settings")).toBe("0");

    await shell.entry("Settings").hover();
    await shell.settle();
    expect(await shell.labelOpacity("Settings")).toBe("1");

    await shell.page.mouse.move(900, 400);
    await shell.settle();
    expect(await shell.labelOpacity("Settings")).toBe("0");
  });

  it("opens and reloads onto the settings screen at /settings", async () => {
    const shell = await session.page(ShellPage);
    await shell.open("/settings");
    expect(await shell.heading()).toBe("Settings");
    await shell.reload();
    expect(await shell.heading()).toBe("Settings");
    expect(new URL(shell.page.url()).pathname).toBe("/settings");
  });

  it("draws nothing for a path outside the route table", async () => {
    const shell = await session.page(ShellPage);
    await shell.page.goto(new URL("/nowhere", shell.origin).href, { waitUntil: "networkidle" });
    expect(await shell.rootIsEmpty()).toBe(true);
  });

  it("animates every change of the sidebar, colours included, over 300 ms", async () => {
    const shell = await session.page(ShellPage);
    await shell.open("/");
    const transition = await shell.sidebar.evaluate((aside) => {
      const style = getComputedStyle(aside);
      return [style.transitionProperty, style.transitionDuration, style.transitionTimingFunction];
    });
    expect(transition).toEqual(["all", "0.3s", "cubic-bezier(0.4, 0, 0.2, 1)"]);
  });
});
