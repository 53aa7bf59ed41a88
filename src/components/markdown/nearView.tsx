// Which message bodies are near enough to the visible part of a scrolling
// list to be worth rendering. A list of heavy messages renders the bodies
// around the place it opens at; the others render when scrolling brings
// them within one height of the list's visible band.

import { createContext, useEffect, useMemo, type ReactNode, type RefObject } from "react";

/** Watches elements of one scrolling area and says once when each comes near. */
export interface NearView {
  /** Calls `onNear` once, when `element` comes near the visible band; returns the way to stop watching. */
  watch(element: Element, onNear: () => void): () => void;
}

export const NearViewContext = createContext<NearView | undefined>(undefined);

/** Within one visible height above or below the band counts as near. */
const NEAR_MARGIN = "100% 0px";

function nearViewOf(area: RefObject<HTMLElement | null>): NearView & { stop(): void } {
  const waiting = new Map<Element, () => void>();
  let observer: IntersectionObserver | undefined;
  let root: HTMLElement | null = null;

  const observerFor = (box: HTMLElement): IntersectionObserver => {
    if (observer !== undefined && root === box) return observer;
    observer?.disconnect();
    root = box;
    observer = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) {
          if (!entry.isIntersecting) continue;
          const onNear = waiting.get(entry.target);
          waiting.delete(entry.target);
          observer?.unobserve(entry.target);
          onNear?.();
        }
      },
      { root: box, rootMargin: NEAR_MARGIN, threshold: 0 },
    );
    for (const element of waiting.keys()) observer.observe(element);
    return observer;
  };

  return {
    watch(element, onNear) {
      const box = area.current;
      if (box === null || typeof IntersectionObserver !== "function") {
        onNear();
        return () => undefined;
      }
      waiting.set(element, onNear);
      observerFor(box).observe(element);
      return () => {
        waiting.delete(element);
        observer?.unobserve(element);
      };
    },
    stop() {
      observer?.disconnect();
      waiting.clear();
    },
  };
}

/** Lets the message bodies inside render when they come near the visible band of `area`. */
export function NearViewArea({ area, children }: { area: RefObject<HTMLElement | null>; children: ReactNode }) {
  const watcher = useMemo(() => nearViewOf(area), [area]);
  useEffect(() => () => watcher.stop(), [watcher]);
  return <NearViewContext.Provider value={watcher}>{children}</NearViewContext.Provider>;
}
