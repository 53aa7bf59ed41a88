import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./styles/index.css";
import "./styles/layers.css";
import { AppRoot, startDesktop } from "./App";
import { orvekGraphite } from "./styles/theme";
import { ThemeProvider } from "./ui";

const root = document.getElementById("root");
if (root) {
  // The session read is on its way while the first screen is rendered.
  const desktop = startDesktop();
  createRoot(root).render(
    <StrictMode>
      <ThemeProvider theme={orvekGraphite} mode="system">
        <AppRoot desktop={desktop} />
      </ThemeProvider>
    </StrictMode>,
  );
}
