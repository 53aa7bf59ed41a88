import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./styles/index.css";
import "./styles/layers.css";
import { App } from "./App";
import { orvekGraphite } from "./styles/theme";
import { ThemeProvider } from "./ui";

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <ThemeProvider theme={orvekGraphite} mode="system">
        <App />
      </ThemeProvider>
    </StrictMode>,
  );
}
