import type { ComponentType, SVGProps } from "react";
import { CogIcon, HouseIcon } from "./icons";

export interface NavEntry {
  nameKey: "navbar.home" | "navbar.settings";
  icon: ComponentType<SVGProps<SVGSVGElement>>;
  path: string;
}

export const navEntries: readonly NavEntry[] = [
  { nameKey: "navbar.home", icon: HouseIcon, path: "/" },
  { nameKey: "navbar.settings", icon: CogIcon, path: "/settings" },
];
