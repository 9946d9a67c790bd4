import { Route, Routes } from "react-router";
import { SettingsPage } from "../settings/settings-page";
import { TrashPage } from "../trash";
import { HomeScreen } from "../workspace/home-screen";
import { ShellLayout } from "./shell-layout";

// No catch-all: a path outside the table draws nothing.
export function AppRoutes() {
  return (
    <Routes>
      <Route path="/" element={<ShellLayout />}>
        <Route index element={<HomeScreen />} />
        <Route path="settings" element={<SettingsPage />} />
        <Route path="trash" element={<TrashPage />} />
      </Route>
    </Routes>
  );
}
