import { render } from "@testing-library/react";
import type { i18n as I18n } from "i18next";
import { I18nextProvider } from "react-i18next";
import { MemoryRouter } from "react-router";
import { AppRoutes } from "../shell/app-routes";
import { ThemeProvider } from "../theme/theme-provider";
import { FakeDatabase } from "./fake-database";
import { readyLocalisation } from "./localisation";

// The root composition with an in-memory router, starting at `path`, over
// a stand-in for the host's database (empty unless one is handed in).
export async function renderApp(
  path = "/",
  language = "en",
  database = new FakeDatabase(),
): Promise<{ i18n: I18n; database: FakeDatabase }> {
  database.connect();
  const i18n = await readyLocalisation(language);
  render(
    <I18nextProvider i18n={i18n}>
      <ThemeProvider>
        <MemoryRouter initialEntries={[path]}>
          <AppRoutes />
        </MemoryRouter>
      </ThemeProvider>
    </I18nextProvider>,
  );
  return { i18n, database };
}
