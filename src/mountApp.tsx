import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { AppRoot } from "./App";
import type { DesktopStore } from "./store";
import { orvekGraphite } from "./styles/theme";
import { ThemeProvider } from "./ui";

/** Renders the application into `root`, in place of the boot page it holds. */
export function mountApp(root: HTMLElement, desktop: DesktopStore): void {
  createRoot(root).render(
    <StrictMode>
      <ThemeProvider theme={orvekGraphite} mode="system">
        <AppRoot desktop={desktop} />
      </ThemeProvider>
    </StrictMode>,
  );
}
