import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { lastVisibleSequence } from "../lastVisibleSequence";

/** A single visible pixel of a row counts as seen. */
const ANY_PIXEL = 2 ** -52;

/** How long a smooth jump takes (milliseconds). */
const GLIDE_MS = 200;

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

/** Where a jump brings its element: to the top of the view, or to its middle. */
export type JumpPlace = "top" | "centre";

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
  /**
   * Stops following the end and brings `element` (a child of the list) to
   * `place`, where it stays while rows render, grow or shrink, until the
   * person scrolls.
   */
  jumpTo: (element: HTMLElement, place: JumpPlace, behavior?: ScrollBehavior) => void;
  /** Stops following the end and scrolls to the top of the area. */
  jumpToStart: (behavior?: ScrollBehavior) => void;
}

/**
 * The element the view holds still, and where it stands from the top of the
 * visible band (pixels; below zero when its top is above the band). The
 * element after it stands in for it when it goes away (the unread divider
 * moves when the read mark does).
 */
interface Anchor {
  element: Element;
  offset: number;
  next: { element: Element; offset: number } | undefined;
}

/** A smooth scroll in progress: the frame it waits for. */
interface Glide {
  frame: number;
}

function bandTopOf(box: HTMLElement): number {
  return box.getBoundingClientRect().top + box.clientTop;
}

/**
 * The elements the view can hold, in the order they stand: what stands
 * before the list in its parent (a topic's brief and the stream's head),
 * then the list's children.
 */
function holdable(rows: HTMLElement, box: HTMLElement): { count: number; at: (index: number) => Element } {
  const before: Element[] = [];
  if (rows !== box) for (let element = rows.previousElementSibling; element; element = element.previousElementSibling) before.unshift(element);
  const children = rows.children;
  return {
    count: before.length + children.length,
    at: (index) => (index < before.length ? before[index]! : children[index - before.length]!),
  };
}

const topOf = (element: Element) => element.getBoundingClientRect().top;

/**
 * What the person sees, as the element to hold still: the first one whose
 * top is inside the band. The element that straddles the band's top is the
 * one whose height changes as it renders, so it is held only when it covers
 * the whole band, and then by its edge nearer the band: its top, or the top
 * of the element after it. Nothing when there is nothing to hold.
 */
function elementToHold(rows: HTMLElement, box: HTMLElement): Element | undefined {
  const bandTop = bandTopOf(box);
  const bandBottom = bandTop + box.clientHeight;
  const { count, at } = holdable(rows, box);
  // The first element whose top is not above the band (tops grow in order).
  let low = 0;
  let high = count;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (topOf(at(middle)) >= bandTop - 0.5) high = middle;
    else low = middle + 1;
  }
  const below = low < count ? at(low) : undefined;
  const straddling = low > 0 ? at(low - 1) : undefined;
  if (below === undefined || straddling === undefined) return below ?? straddling;
  const belowTop = topOf(below);
  if (belowTop < bandBottom - 0.5) return below;
  return bandTop - topOf(straddling) <= belowTop - bandBottom ? straddling : below;
}

function prefersLessMotion(): boolean {
  return typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches;
}

const easeOut = (t: number) => 1 - (1 - t) ** 3;

/**
 * Keeps a timeline's place. While it follows the end, new rows and size
 * changes of the area or of any row scroll it there. Otherwise it holds what
 * the person sees (the first row whose top is in the view), at the offset it
 * has there, while rows render, grow or shrink above it, at it or below it,
 * until the person scrolls; a
 * jump holds the element it brought into view the same way. The last
 * visible row is measured again whenever the rows change, the area's size
 * changes or a row's visibility changes (observers, no polling). Scrolling
 * away from the end stops the following.
 */
export function useTimelineFollow({ rows, stickDistance, startAtEnd, measureOnScroll }: TimelineFollowOptions): TimelineFollow {
  const area = useRef<HTMLElement | null>(null);
  const list = useRef<HTMLElement | null>(null);
  const stick = useRef(startAtEnd);
  // Where the view last scrolled itself. The scroll event of that move comes
  // with the next frame, when the layout may already have changed (the
  // composer grew): it is not the person scrolling.
  const ownPosition = useRef<number | undefined>(undefined);
  // The scroll position as last seen: by a scroll event, or after the view
  // moved itself. A position that differs from it when the layout changes
  // is the person's scroll, not yet reported.
  const seenPosition = useRef<number | undefined>(undefined);
  const anchor = useRef<Anchor | undefined>(undefined);
  const glide = useRef<Glide | undefined>(undefined);
  const [lastVisible, setLastVisible] = useState(0);

  const scrollOwn = useCallback((box: HTMLElement, top: number) => {
    box.scrollTop = top;
    ownPosition.current = box.scrollTop;
    seenPosition.current = box.scrollTop;
  }, []);

  const stopGlide = useCallback(() => {
    if (glide.current) cancelAnimationFrame(glide.current.frame);
    glide.current = undefined;
  }, []);

  /** Holds what the person sees now (see `elementToHold`). */
  const takeAnchor = useCallback((box: HTMLElement) => {
    const element = elementToHold(list.current ?? box, box);
    anchor.current = element === undefined ? undefined : withNext(element, topOf(element) - bandTopOf(box), box);
  }, []);

  const settle = useCallback(
    (follow: boolean) => {
      const box = area.current;
      if (!box) {
        setLastVisible(0);
        return;
      }
      if (follow && stick.current && !glide.current) scrollOwn(box, box.scrollHeight);
      setLastVisible(lastVisibleSequence(box, undefined, list.current ?? box));
    },
    [scrollOwn],
  );

  /**
   * Puts the held element back at its offset after the layout changed: a
   * body rendered, a row grew or shrank, rows came or went. A scroll of the
   * person's that no event has reported yet is kept.
   */
  const holdPlace = useCallback(() => {
    const box = area.current;
    const held = anchor.current;
    if (!box || !held || stick.current || glide.current) return;
    const rows = list.current ?? box;
    let element = stillThere(held.element, rows);
    let offset = held.offset;
    if (element === undefined && held.next !== undefined) {
      element = stillThere(held.next.element, rows);
      offset = held.next.offset;
    }
    if (element === undefined) {
      takeAnchor(box);
      return;
    }
    const unseen = seenPosition.current === undefined ? 0 : box.scrollTop - seenPosition.current;
    const wanted = offset - unseen;
    const moved = element.getBoundingClientRect().top - bandTopOf(box) - wanted;
    if (Math.abs(moved) >= 0.5) scrollOwn(box, box.scrollTop + moved);
    anchor.current = withNext(element, wanted, box);
    if (unseen !== 0 && box.scrollHeight - box.scrollTop - box.clientHeight <= stickDistance) {
      stick.current = true;
      anchor.current = undefined;
    }
  }, [scrollOwn, stickDistance, takeAnchor]);

  // After every change of the rows, before paint.
  useLayoutEffect(() => {
    holdPlace();
    settle(true);
    const box = area.current;
    if (!box) return undefined;
    const resize =
      typeof ResizeObserver === "function"
        ? new ResizeObserver(() => {
            holdPlace();
            settle(true);
          })
        : undefined;
    resize?.observe(box);
    const visibility =
      typeof IntersectionObserver === "function"
        ? new IntersectionObserver(() => settle(false), { root: box, threshold: ANY_PIXEL })
        : undefined;
    const rowsBox = list.current ?? box;
    for (const row of rowsBox.querySelectorAll("[data-sequence]")) visibility?.observe(row);
    // A row can grow after it is shown (its text renders once the Markdown
    // renderer has loaded, or when it comes near) while the area keeps its
    // size, and what stands above the rows can change too: every child of
    // the list and of the area is watched.
    for (const child of [...rowsBox.children, ...(rowsBox === box ? [] : box.children)]) resize?.observe(child);
    return () => {
      resize?.disconnect();
      visibility?.disconnect();
    };
  }, [rows, settle, holdPlace]);

  useEffect(() => stopGlide, [stopGlide]);

  const onScroll = useCallback(() => {
    const box = area.current;
    if (!box) return;
    const own = ownPosition.current;
    seenPosition.current = box.scrollTop;
    if (own === undefined || Math.abs(box.scrollTop - own) > 1) {
      // The person scrolled: the view follows the end when they reached it,
      // and otherwise holds what they scrolled to.
      ownPosition.current = undefined;
      stopGlide();
      stick.current = box.scrollHeight - box.scrollTop - box.clientHeight <= stickDistance;
      if (stick.current) anchor.current = undefined;
      else takeAnchor(box);
    }
    if (measureOnScroll) settle(false);
  }, [stickDistance, measureOnScroll, settle, stopGlide, takeAnchor]);

  const measure = useCallback(() => settle(false), [settle]);

  /**
   * Scrolls to where `target` says, smoothly unless the person prefers less
   * motion; the target is asked again every frame, so that rows rendering
   * meanwhile do not move the end of the way. Then `arrived`.
   */
  const glideTo = useCallback(
    (box: HTMLElement, target: () => number, behavior: ScrollBehavior, arrived: () => void) => {
      stopGlide();
      if (behavior !== "smooth" || prefersLessMotion() || typeof requestAnimationFrame !== "function") {
        scrollOwn(box, target());
        arrived();
        return;
      }
      const from = box.scrollTop;
      let began: number | undefined;
      const step = (now: number) => {
        began ??= now;
        const progress = Math.min(1, (now - began) / GLIDE_MS);
        scrollOwn(box, from + (target() - from) * easeOut(progress));
        if (progress < 1) glide.current = { frame: requestAnimationFrame(step) };
        else {
          glide.current = undefined;
          arrived();
        }
      };
      glide.current = { frame: requestAnimationFrame(step) };
    },
    [scrollOwn, stopGlide],
  );

  const jumpToLatest = useCallback(
    (behavior: ScrollBehavior = "auto") => {
      stick.current = true;
      anchor.current = undefined;
      const box = area.current;
      if (!box) return;
      glideTo(box, () => box.scrollHeight - box.clientHeight, behavior, () => settle(true));
      settle(false);
    },
    [settle, glideTo],
  );

  const jumpTo = useCallback(
    (target: HTMLElement, place: JumpPlace, behavior: ScrollBehavior = "smooth") => {
      const box = area.current;
      if (!box) return;
      // The list's child that holds the target is what stays in place.
      const rows = list.current ?? box;
      let element = target;
      while (element.parentElement !== null && element.parentElement !== rows) element = element.parentElement;
      if (element.parentElement !== rows) element = target;
      stick.current = false;
      const offset = () => (place === "top" ? 0 : (box.clientHeight - element.getBoundingClientRect().height) / 2);
      anchor.current = withNext(element, offset(), box);
      const destination = () => box.scrollTop + element.getBoundingClientRect().top - bandTopOf(box) - offset();
      glideTo(box, destination, behavior, () => {
        anchor.current = element.isConnected ? withNext(element, offset(), box) : undefined;
        holdPlace();
        settle(false);
      });
    },
    [glideTo, holdPlace, settle],
  );

  const jumpToStart = useCallback(
    (behavior: ScrollBehavior = "smooth") => {
      const box = area.current;
      if (!box) return;
      stick.current = false;
      anchor.current = undefined;
      glideTo(box, () => 0, behavior, () => settle(false));
    },
    [glideTo, settle],
  );

  return { area, list, lastVisible, stick, onScroll, measure, jumpToLatest, jumpTo, jumpToStart };
}

/** `element`, or the row rendered in its place for the same message. */
function stillThere(element: Element, rows: HTMLElement): Element | undefined {
  if (element.isConnected) return element;
  const sequence = element.getAttribute("data-sequence");
  if (sequence === null) return undefined;
  for (const child of rows.children) if (child.getAttribute("data-sequence") === sequence) return child;
  return undefined;
}

/** An anchor on `element` at `offset`, with the element after it at its offset now. */
function withNext(element: Element, offset: number, box: HTMLElement): Anchor {
  const after = element.nextElementSibling;
  const next = after === null ? undefined : { element: after, offset: after.getBoundingClientRect().top - bandTopOf(box) };
  return { element, offset, next };
}
