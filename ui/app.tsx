import { Suspense } from "react";
import { BrowserRouter } from "react-router";
import { AppRoutes } from "./shell/app-routes";
import { ThemeProvider } from "./theme/theme-provider";

// The root composition. The empty suspense boundary holds back the first
// drawing until the catalogues have loaded or failed.
export function App() {
  return (
    <ThemeProvider>
      <BrowserRouter>
        <Suspense fallback={null}>
          <AppRoutes />
        </Suspense>
      </BrowserRouter>
    </ThemeProvider>
  );
}
