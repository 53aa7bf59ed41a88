import { useSyncExternalStore } from "react";
import type { DesktopStore } from "./desktopStore";
import type { ViewState } from "./viewState";

/** The store's current view state; the component re-renders on every change. */
export function useDesktopView(store: DesktopStore): ViewState {
  return useSyncExternalStore(store.subscribe, store.get);
}
