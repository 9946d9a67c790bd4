import atomDark from "react-syntax-highlighter/dist/esm/styles/prism/atom-dark";
import darcula from "react-syntax-highlighter/dist/esm/styles/prism/darcula";
import ghcolors from "react-syntax-highlighter/dist/esm/styles/prism/ghcolors";
import gruvboxDark from "react-syntax-highlighter/dist/esm/styles/prism/gruvbox-dark";
import materialDark from "react-syntax-highlighter/dist/esm/styles/prism/material-dark";
import materialLight from "react-syntax-highlighter/dist/esm/styles/prism/material-light";
import nord from "react-syntax-highlighter/dist/esm/styles/prism/nord";
import solarizedlight from "react-syntax-highlighter/dist/esm/styles/prism/solarizedlight";
import tomorrow from "react-syntax-highlighter/dist/esm/styles/prism/tomorrow";
import vs from "react-syntax-highlighter/dist/esm/styles/prism/vs";
import vscDarkPlus from "react-syntax-highlighter/dist/esm/styles/prism/vsc-dark-plus";

// One published Prism colour theme: style records keyed by selector.
export type SyntaxColourTheme = { [selector: string]: React.CSSProperties };

// Exact and case-sensitive; Nord for "nord" and for anything unknown.
export function resolveSyntaxTheme(key: string): SyntaxColourTheme {
  switch (key) {
    case "atomDark":
      return atomDark;
    case "darcula":
      return darcula;
    case "ghcolors":
      return ghcolors;
    case "gruvboxDark":
      return gruvboxDark;
    case "materialDark":
      return materialDark;
    case "materialLight":
      return materialLight;
    case "solarizedlight":
      return solarizedlight;
    case "tomorrow":
      return tomorrow;
    case "vs":
      return vs;
    case "vscDarkPlus":
      return vscDarkPlus;
    default:
      return nord;
  }
}
