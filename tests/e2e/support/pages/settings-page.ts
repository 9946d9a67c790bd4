import { ShellPage } from "./shell-page";

// The settings screen, reached through the sidebar or opened at "/settings".
export class SettingsPage extends ShellPage {
  readonly tabs = this.page.getByRole("tab");
  readonly panel = this.page.getByRole("tabpanel");
  readonly darkModeSwitch = this.page.getByRole("switch").first();
  readonly languageButtons = this.page.locator("[aria-label^='Switch to ']");
  readonly repositoryAddress = this.page.locator(".select-all");

  async openSettings() {
    await this.open("/settings");
  }

  async selectTab(name: string) {
    await this.page.getByRole("tab", { name }).click();
  }

  async selectedTab(): Promise<string> {
    return (await this.page.locator("[role=tab][aria-selected=true]").textContent()) ?? "";
  }

  async tabLabels(): Promise<string[]> {
    return this.tabs.allTextContents();
  }

  // The check box is hidden from sight; a user clicks the track beside it.
  async toggleDarkMode() {
    await this.page.locator("label:has([role=switch])").first().click();
  }

  async chooseLanguage(name: "English" | "Français" | "Deutsch") {
    await this.page.getByRole("button", { name: `Switch to ${name}` }).click();
  }

  async markedLanguages(): Promise<string[]> {
    return this.page.locator("[aria-label^='Switch to '][aria-pressed=true]").evaluateAll((buttons) =>
      buttons.map((button) => (button as HTMLElement).title),
    );
  }

  async sectionHeading(): Promise<string> {
    return (await this.panel.locator("h2").textContent()) ?? "";
  }
}
