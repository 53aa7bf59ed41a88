import { useCallback, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { lastVisibleSequence } from "../lastVisibleSequence";

/** A single visible pixel of a row counts as seen. */
const ANY_PIXEL = 2 ** -52;

export interface TimelineFollowOptions {
  /** The shown rows; every new list re-measures and re-observes. */
  rows: readonly unknown[];
  /** The view follows new rows while it is at most this far from the end (pixels). */
  stickDistance: number;
  /** Whether a newly shown timeline starts at its end. */
  startAtEnd: boolean;
  /** Re-measure the last visible row on every scroll, besides the observers. */
  measureOnScroll?: boolean;
}

export interface TimelineFollow {
  /** The scrolling element whose inside is the visible band. */
  area: RefObject<HTMLElement | null>;
  /** The element whose children are the rows; the area itself when unset. */
  list: RefObject<HTMLElement | null>;
  /** The sequence of the lowest row at least partly visible (0 for none). */
  lastVisible: number;
  /** Whether the view follows new rows to the end. */
  stick: RefObject<boolean>;
  /** For the area's scroll event. */
  onScroll: () => void;
  /** Measures the last visible row again, without scrolling. */
  measure: () => void;
  /** Follows the end again, scrolls there and measures. */
  jumpToLatest: (behavior?: ScrollBehavior) => void;
}

/**
 * Keeps a timeline's place: while it follows the end, new rows and size
 * changes of the area or of any row scroll it there; the last visible row is measured again whenever
 * the rows change, the area's size changes or a row's visibility changes
 * (observers, no polling). Scrolling away from the end stops the following.
 */
export function useTimelineFollow({ rows, stickDistance, startAtEnd, measureOnScroll }: TimelineFollowOptions): TimelineFollow {
  const area = useRef<HTMLElement | null>(null);
  const list = useRef<HTMLElement | null>(null);
  const stick = useRef(startAtEnd);
  // Where the view last scrolled itself. The scroll event of that move comes
  // with the next frame, when the layout may already have changed (the
  // composer grew): it is not the person scrolling away from the end.
  const ownPosition = useRef<number | undefined>(undefined);
  const [lastVisible, setLastVisible] = useState(0);
  // The last height seen of each row, to keep the view in place when a row
  // above it changes size.
  const heights = useRef(new WeakMap<Element, number>());

  const scrollToEnd = useCallback((box: HTMLElement, behavior: ScrollBehavior) => {
    if (behavior === "auto") box.scrollTop = box.scrollHeight;
    else box.scrollTo({ top: box.scrollHeight, behavior });
    ownPosition.current = behavior === "auto" ? box.scrollTop : undefined;
  }, []);

  const settle = useCallback((follow: boolean) => {
    const box = area.current;
    if (!box) {
      setLastVisible(0);
      return;
    }
    if (follow && stick.current) scrollToEnd(box, "auto");
    setLastVisible(lastVisibleSequence(box, undefined, list.current ?? box));
  }, [scrollToEnd]);

  /**
   * While the view does not follow the end, rows wholly above the visible
   * band that grew or shrank move the band by as much, so that what the
   * person reads stays where it was (a body renders when it comes near,
   * and may differ in height from its text as written).
   */
  const keepPlace = useCallback((entries: readonly ResizeObserverEntry[]) => {
    const box = area.current;
    if (!box) return;
    const bandTop = box.getBoundingClientRect().top + box.clientTop;
    let shift = 0;
    for (const { target } of entries) {
      if (target === box) continue;
      const rect = target.getBoundingClientRect();
      const before = heights.current.get(target);
      heights.current.set(target, rect.height);
      if (before !== undefined && !stick.current && rect.top + before <= bandTop) shift += rect.height - before;
    }
    if (shift !== 0) box.scrollTop += shift;
  }, []);

  // After every change of the rows, before paint.
  useLayoutEffect(() => {
    settle(true);
    const box = area.current;
    if (!box) return undefined;
    const resize =
      typeof ResizeObserver === "function"
        ? new ResizeObserver((entries) => {
            keepPlace(entries);
            settle(true);
          })
        : undefined;
    resize?.observe(box);
    const visibility =
      typeof IntersectionObserver === "function"
        ? new IntersectionObserver(() => settle(false), { root: box, threshold: ANY_PIXEL })
        : undefined;
    // A row can grow after it is shown (its text renders once the Markdown
    // renderer has loaded) while the area keeps its size, so the rows' own
    // sizes are watched too.
    for (const row of (list.current ?? box).querySelectorAll("[data-sequence]")) {
      visibility?.observe(row);
      resize?.observe(row);
    }
    return () => {
      resize?.disconnect();
      visibility?.disconnect();
    };
  }, [rows, settle, keepPlace]);

  const onScroll = useCallback(() => {
    const box = area.current;
    if (!box) return;
    const own = ownPosition.current;
    if (own === undefined || Math.abs(box.scrollTop - own) > 1) {
      ownPosition.current = undefined;
      stick.current = box.scrollHeight - box.scrollTop - box.clientHeight <= stickDistance;
    }
    if (measureOnScroll) settle(false);
  }, [stickDistance, measureOnScroll, settle]);

  const measure = useCallback(() => settle(false), [settle]);

  const jumpToLatest = useCallback(
    (behavior: ScrollBehavior = "auto") => {
      stick.current = true;
      const box = area.current;
      if (!box) return;
      scrollToEnd(box, behavior);
      settle(false);
    },
    [settle, scrollToEnd],
  );

  return { area, list, lastVisible, stick, onScroll, measure, jumpToLatest };
}
