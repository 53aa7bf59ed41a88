import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./styles/index.css";
import "./styles/layers.css";
import { AppRoot } from "./App";
import { DesktopStore } from "./store";
import { orvekGraphite } from "./styles/theme";
import { ThemeProvider } from "./ui";

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <ThemeProvider theme={orvekGraphite} mode="system">
        <AppRoot desktop={new DesktopStore()} />
      </ThemeProvider>
    </StrictMode>,
  );
}
