import { useEffect } from "react";
import type { DesktopStore } from "../../store";

/** How often the page refreshes while it is visible. */
export const refreshInterval = 8_000;

/** A background refresh, unless the document is hidden. */
export function refreshIfVisible(desktop: DesktopStore): void {
  if (document.hidden) return;
  void desktop.refresh();
}

/**
 * Background refreshes: one at once, then on a fixed beat, and whenever
 * the window gains the focus or the document's visibility changes; none
 * while the document is hidden.
 */
export function useRefreshTick(desktop: DesktopStore): void {
  useEffect(() => {
    const tick = () => refreshIfVisible(desktop);
    tick();
    const timer = window.setInterval(tick, refreshInterval);
    window.addEventListener("focus", tick);
    document.addEventListener("visibilitychange", tick);
    return () => {
      window.clearInterval(timer);
      window.removeEventListener("focus", tick);
      document.removeEventListener("visibilitychange", tick);
    };
  }, [desktop]);
}
