import { DesktopStore } from "../../store";
import { documentNumber } from "./documentNumber";
import { refreshIfVisible } from "./useRefreshTick";

/**
 * Makes the page's one store and sends its first requests before anything
 * is rendered, so the session read runs while the first screen is built:
 * first `shell_ready` for the boot state, since the native side takes no
 * other call of a document before it, then the first background refresh,
 * on the same terms as the refresh tick (none while the document is hidden).
 * The first render reports the same pair again and sends nothing; the root's
 * own first tick joins the refresh already running.
 */
export function startDesktop(desktop: DesktopStore = new DesktopStore()): DesktopStore {
  desktop.shellReady(desktop.get(), documentNumber());
  refreshIfVisible(desktop);
  return desktop;
}
