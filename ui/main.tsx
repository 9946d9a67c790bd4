import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./app";
import { startLocalisation } from "./localisation/localisation";
import { readTypedKeyFirst } from "./workspace/editor";
import "./index.css";

// The first drawing waits for the catalogues here rather than behind the
// suspense boundary alone: a boundary that has shown its fallback holds its
// content back for a further 300 ms or so once it could draw.
const draw = () =>
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
readTypedKeyFirst(window);
startLocalisation().then(draw, draw);
