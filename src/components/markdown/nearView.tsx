// Which message bodies are near enough to the visible part of a scrolling
// list to be worth rendering. A list of heavy messages renders the bodies
// around the place it opens at; the others render when scrolling brings
// them within one height of the list's visible band. The bodies go to the
// rendering worker and are then made in turns (renderQueue, renderTurns):
// from the end the list opens at, and those that come near first.

import { createContext, useEffect, useLayoutEffect, useMemo, useReducer, type ReactNode, type RefObject } from "react";
import type { TurnOrder } from "./orderedQueue";
import { pageTurns } from "./renderTurns";

/** Watches elements of one scrolling area and says once when each comes near. */
export interface NearView {
  /** Calls `onNear` once, when `element` comes near the visible band; returns the way to stop watching. */
  watch(element: Element, onNear: () => void): () => void;
  /** Where the bodies of the list join the page's turns: "first" when the list opens at its end. */
  readonly order: TurnOrder;
  /**
   * A body has joined the page's turns: the area takes a first turn once
   * every body that joins in this render has (from a layout effect: before
   * the page paints).
   */
  turnSoon(): void;
}

export const NearViewContext = createContext<NearView | undefined>(undefined);

/** Within one visible height above or below the band counts as near. */
const NEAR_MARGIN = "100% 0px";

/** Sorts elements as they stand in the document. */
function documentOrder(one: Element, other: Element): number {
  return one.compareDocumentPosition(other) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1;
}

function nearViewOf(area: RefObject<HTMLElement | null>, order: TurnOrder, turnSoon: () => void): NearView & { stop(): void } {
  // An element may be watched for more than one reason (its body waits to
  // render; its rendering waits in the page's turns).
  const waiting = new Map<Element, Set<() => void>>();
  let observer: IntersectionObserver | undefined;
  let root: HTMLElement | null = null;

  const observerFor = (box: HTMLElement): IntersectionObserver => {
    if (observer !== undefined && root === box) return observer;
    observer?.disconnect();
    root = box;
    observer = new IntersectionObserver(
      (entries) => {
        // A body that comes near goes before the others in the page's
        // queues, so the last one called goes first: they are called so
        // that the body nearest the end the list opens at goes first.
        const inOrder = entries.filter((entry) => entry.isIntersecting).sort((one, other) => documentOrder(one.target, other.target));
        if (order === "last") inOrder.reverse();
        for (const entry of inOrder) {
          const watchers = waiting.get(entry.target);
          waiting.delete(entry.target);
          observer?.unobserve(entry.target);
          for (const onNear of watchers ?? []) onNear();
        }
      },
      { root: box, rootMargin: NEAR_MARGIN, threshold: 0 },
    );
    for (const element of waiting.keys()) observer.observe(element);
    return observer;
  };

  return {
    order,
    turnSoon,
    watch(element, onNear) {
      const box = area.current;
      if (box === null || typeof IntersectionObserver !== "function") {
        onNear();
        return () => undefined;
      }
      // A watcher of its own for each call, so that stopping one stops only it.
      const watcher = () => onNear();
      const watchers = waiting.get(element) ?? new Set();
      watchers.add(watcher);
      waiting.set(element, watchers);
      observerFor(box).observe(element);
      return () => {
        const left = waiting.get(element);
        left?.delete(watcher);
        if (left?.size !== 0) return;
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

export interface NearViewAreaProps {
  area: RefObject<HTMLElement | null>;
  /** The end of the list the view opens at: its bodies render from there. */
  opensAt: "start" | "end";
  children: ReactNode;
}

/**
 * Lets the message bodies inside render when they come near the visible
 * band of `area`. Once the bodies that have just mounted have joined the
 * page's turns, the area takes a first turn before the page paints.
 */
export function NearViewArea({ area, opensAt, children }: NearViewAreaProps) {
  // Rendering the area again costs nothing (its children are the same
  // elements) and runs its layout effect after those of the bodies.
  const [, turnSoon] = useReducer((asked: number) => asked + 1, 0);
  const watcher = useMemo(() => nearViewOf(area, opensAt === "end" ? "first" : "last", turnSoon), [area, opensAt]);
  useEffect(() => () => watcher.stop(), [watcher]);
  // After every render of the area: its bodies' layout effects have run.
  useLayoutEffect(() => pageTurns.turnNow());
  return <NearViewContext.Provider value={watcher}>{children}</NearViewContext.Provider>;
}
