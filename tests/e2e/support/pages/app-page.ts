import type { Page } from "playwright-core";

// What every screen of the document shares: opening a path, waiting for the
// first drawing, local storage and the appearance on the root.
export class AppPage {
  constructor(
    readonly page: Page,
    readonly origin: string,
  ) {}

  async open(path = "/") {
    await this.page.goto(new URL(path, this.origin).href);
    await this.waitUntilDrawn();
  }

  async reload() {
    await this.page.reload();
    await this.waitUntilDrawn();
  }

  // The document draws nothing until its catalogues are in.
  async waitUntilDrawn() {
    await this.page.waitForSelector("#root > *", { state: "attached" });
  }

  async rootIsEmpty(): Promise<boolean> {
    return this.page.evaluate(() => document.getElementById("root")!.childElementCount === 0);
  }

  async storage(key: string): Promise<string | null> {
    return this.page.evaluate((name) => localStorage.getItem(name), key);
  }

  async rootClass(): Promise<string | null> {
    return this.page.evaluate(() => document.documentElement.getAttribute("class"));
  }

  // A colour token as the page resolves it, "rgb(r, g, b)".
  async tokenColour(name: string): Promise<string> {
    return this.page.evaluate((token) => {
      const probe = document.createElement("i");
      probe.style.color = `var(${token})`;
      document.body.append(probe);
      const colour = getComputedStyle(probe).color;
      probe.remove();
      return colour;
    }, name);
  }

  async resize(width: number, height = 768) {
    await this.page.setViewportSize({ width, height });
    await this.settle();
  }

  // Lets running transitions (sidebar 300 ms, tooltips 150 ms) finish.
  async settle() {
    await this.page.waitForFunction(() => document.getAnimations().every((animation) => animation.playState !== "running"));
  }
}
