// Rendering views in component tests: the kit's theme around them, and the
// browser facilities jsdom lacks answered by hand (a light colour scheme,
// reduced motion so the kit's transitions finish at once).
import { render, type RenderResult } from "@testing-library/react";
import type { ReactNode } from "react";
import { orvekGraphite } from "../styles/theme";
import { ThemeProvider } from "../ui";

function answerMediaQueries(): void {
  window.matchMedia = (query: string) =>
    ({
      matches: query.includes("reduce"),
      media: query,
      onchange: null,
      addEventListener: () => {},
      removeEventListener: () => {},
      addListener: () => {},
      removeListener: () => {},
      dispatchEvent: () => false,
    }) as MediaQueryList;
  window.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
  Element.prototype.scrollIntoView ??= () => {};
}

function InKit({ children }: { children: ReactNode }) {
  return (
    <ThemeProvider theme={orvekGraphite} mode="system">
      {children}
    </ThemeProvider>
  );
}

/** Renders a view inside the application's theme (re-renders keep it). */
export function renderInKit(ui: ReactNode): RenderResult {
  answerMediaQueries();
  return render(ui, { wrapper: InKit });
}
