import { AppPage } from "./app-page";

export interface Box {
  x: number;
  width: number;
}

// The shell around every screen: sidebar, its toggle button and overlay.
export class ShellPage extends AppPage {
  readonly sidebar = this.page.locator("aside");
  readonly toggleButton = this.page.locator("button[aria-controls]");
  readonly overlay = this.page.locator("aside ~ div[aria-hidden]");

  // Hidden entries too (off screen the sidebar is invisible), so that their
  // style can be read; clicking one still needs it to be visible.
  entry(name: string) {
    return this.sidebar.getByRole("link", { name, includeHidden: true });
  }

  async goTo(name: "Home" | "Settings" | string) {
    await this.entry(name).click();
  }

  async toggleSidebar() {
    await this.toggleButton.click();
    await this.settle();
  }

  async closeWithOverlay() {
    // The overlay lies under the sidebar on the left; click its right edge.
    const size = this.page.viewportSize()!;
    await this.page.mouse.click(size.width - 5, size.height / 2);
    await this.settle();
  }

  async sidebarBox(): Promise<Box> {
    const box = (await this.sidebar.boundingBox())!;
    return { x: Math.round(box.x), width: Math.round(box.width) };
  }

  // The label of an entry as the user sees it: beside the icon, or as a
  // tooltip that is transparent until the pointer is over the entry.
  async labelOpacity(name: string): Promise<string> {
    return this.entry(name).locator("span").evaluate((label) => getComputedStyle(label).opacity);
  }

  async labelIsTooltip(name: string): Promise<boolean> {
    return this.entry(name).locator("span").evaluate((label) => getComputedStyle(label).position === "absolute");
  }

  async screenLeftMargin(): Promise<string> {
    return this.page.locator("main > *").first().evaluate((screen) => getComputedStyle(screen).marginLeft);
  }

  async heading(): Promise<string> {
    return (await this.page.locator("main h1").textContent()) ?? "";
  }
}
