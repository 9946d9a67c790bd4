import { Route, Routes } from "react-router";
import { SettingsPage } from "../settings/settings-page";
import { HomeScreen } from "../workspace/home-screen";
import { ShellLayout } from "./shell-layout";

// No catch-all: a path outside the table draws nothing.
export function AppRoutes() {
  return (
    <Routes>
      <Route path="/" element={<ShellLayout />}>
        <Route index element={<HomeScreen />} />
        <Route path="settings" element={<SettingsPage />} />
      </Route>
    </Routes>
  );
}
