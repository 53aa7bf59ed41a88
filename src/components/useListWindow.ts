import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type RefObject } from "react";

/**
 * A list longer than this renders only the rows around its visible part;
 * a shorter one renders whole.
 */
export const WINDOW_FROM_ROWS = 150;

/** Rows rendered beyond the visible part, above and below, when the window is placed. */
const OVERSCAN_ROWS = 12;

/**
 * The window moves only once fewer rows than this are left beyond the
 * visible part, so that a small correction of the scroll position never
 * moves it back and forth.
 */
const SPARE_ROWS = 4;

/** The distance from one row to the next until it is measured (pixels). */
const FIRST_PITCH = 64;

/** One element of a windowed list: a row, or the room of the rows not rendered there. */
export type ListSlot =
  | { readonly kind: "row"; readonly index: number }
  | { readonly kind: "gap"; readonly from: number; readonly to: number; readonly height: number };

export interface ListWindow {
  /** The scrolling list element; its element children are the slots, in order. */
  readonly list: RefObject<HTMLUListElement | null>;
  /** The list is long enough to render only part of its rows. */
  readonly windowed: boolean;
  /**
   * What to render, in order, one element each: the rows by index and,
   * between them, the room of the rows left out.
   */
  readonly slots: readonly ListSlot[];
  /** For the list's scroll event. */
  readonly onScroll: () => void;
}

interface Placement {
  readonly start: number;
  readonly end: number;
  readonly pitch: number;
}

/** A row that was rendered before the window moved: where it stood in the list's content. */
interface Anchor {
  readonly index: number;
  readonly top: number;
}

/** The rows to render: the window and the kept rows, with the room of the others between. */
function slotsOf(count: number, placement: Placement, keep: readonly number[]): ListSlot[] {
  const start = Math.min(placement.start, count);
  const end = Math.min(Math.max(placement.end, start), count);
  const rows = new Set<number>();
  for (let index = start; index < end; index += 1) rows.add(index);
  for (const index of keep) if (index >= 0 && index < count) rows.add(index);
  const slots: ListSlot[] = [];
  let next = 0;
  for (const index of [...rows].sort((a, b) => a - b)) {
    if (index > next) slots.push({ kind: "gap", from: next, to: index, height: (index - next) * placement.pitch });
    slots.push({ kind: "row", index });
    next = index + 1;
  }
  if (next < count) slots.push({ kind: "gap", from: next, to: count, height: (count - next) * placement.pitch });
  return slots;
}

/** A hidden list (not displayed) has no height; it is left as it stands. */
function isShown(box: HTMLElement): boolean {
  return box.clientHeight > 0;
}

/** Where `child` begins in the scrolling content of `box` (pixels). */
function contentTop(box: HTMLElement, child: Element): number {
  return child.getBoundingClientRect().top - box.getBoundingClientRect().top - box.clientTop + box.scrollTop;
}

/** The index of the row at `y` (content pixels): a rendered row, or one estimated within a gap. */
function indexAt(box: HTMLElement, slots: readonly ListSlot[], pitch: number, y: number): number {
  const children = box.children;
  for (let position = 0; position < slots.length; position += 1) {
    const slot = slots[position]!;
    const child = children[position];
    const last = position === slots.length - 1;
    if (child === undefined) return 0;
    const top = contentTop(box, child);
    if (!last && y >= top + child.getBoundingClientRect().height) continue;
    if (slot.kind === "row") return slot.index;
    return Math.min(slot.from + Math.floor(Math.max(0, y - top) / pitch), slot.to - 1);
  }
  return 0;
}

/** The distance from one row to the next among the window's rendered rows, if two are. */
function measuredPitch(box: HTMLElement, slots: readonly ListSlot[], placement: Placement): number | undefined {
  let first: { index: number; child: Element } | undefined;
  let last: { index: number; child: Element } | undefined;
  for (let position = 0; position < slots.length; position += 1) {
    const slot = slots[position]!;
    const child = box.children[position];
    if (slot.kind !== "row" || child === undefined || slot.index < placement.start || slot.index >= placement.end) continue;
    first ??= { index: slot.index, child };
    last = { index: slot.index, child };
  }
  if (first === undefined || last === undefined || last.index === first.index) return undefined;
  const pitch = (contentTop(box, last.child) - contentTop(box, first.child)) / (last.index - first.index);
  return pitch > 0 ? pitch : undefined;
}

/**
 * Which rows of a long scrolling list to render: those in and near its
 * visible part, with the room of the others kept between them, so that two
 * thousand rows cost what forty do. The distance from one row to the next
 * is measured from the rows shown; rows of other heights are made up for by
 * keeping the row at the top of the view where it was whenever the window
 * moves.
 *
 * The caller renders the slots as the element children of `list`, the
 * scrolling element, in order. The rows at the indices in `keep` stay
 * rendered wherever the view is (the chosen row, whose button takes the
 * focus on the way back). While the list is hidden the window stays as it
 * is, and the list comes back at the scroll position the person left it at
 * (an engine may drop the position of an element that is not displayed).
 */
export function useListWindow(count: number, keep: readonly number[] = []): ListWindow {
  const list = useRef<HTMLUListElement | null>(null);
  const windowed = count > WINDOW_FROM_ROWS;
  const [shown, setShown] = useState<Placement>({ start: 0, end: 2 * OVERSCAN_ROWS, pitch: FIRST_PITCH });
  const kept = keep.join(" ");
  const slots = useMemo(
    () => (windowed ? slotsOf(count, shown, kept === "" ? [] : kept.split(" ").map(Number)) : []),
    [windowed, count, shown, kept],
  );

  // What the last commit rendered, for the observers' callbacks.
  const rendered = useRef({ slots, shown, count, windowed });
  const anchor = useRef<Anchor | undefined>(undefined);
  const scrolledTo = useRef<number | undefined>(undefined);
  const hidden = useRef(false);

  /** Moves the window to the visible part when it is about to run out there. */
  const place = useCallback((box: HTMLElement) => {
    const current = rendered.current;
    if (!current.windowed || !isShown(box)) return;
    const { shown: placed, slots: placedSlots, count: total } = current;
    const top = indexAt(box, placedSlots, placed.pitch, box.scrollTop);
    const bottom = indexAt(box, placedSlots, placed.pitch, box.scrollTop + Math.max(0, box.clientHeight - 1));
    const pitch = measuredPitch(box, placedSlots, placed) ?? placed.pitch;
    const end = Math.min(placed.end, total);
    const covered =
      placed.start <= top &&
      bottom < end &&
      (top - placed.start >= SPARE_ROWS || placed.start === 0) &&
      (end - 1 - bottom >= SPARE_ROWS || end === total);
    const samePitch = Math.abs(pitch - placed.pitch) < 0.5;
    if (covered && samePitch) return;
    const next = covered
      ? { ...placed, pitch }
      : { start: Math.max(0, top - OVERSCAN_ROWS), end: Math.min(total, bottom + 1 + OVERSCAN_ROWS), pitch };
    // The row at the top of the view, when it is rendered, stays where it is.
    const position = placedSlots.findIndex((slot) => slot.kind === "row" && slot.index === top);
    const child = position >= 0 ? box.children[position] : undefined;
    anchor.current = child === undefined ? undefined : { index: top, top: contentTop(box, child) };
    setShown(next);
  }, []);

  /** Back from hidden: the scroll position the person left it at. */
  const restore = useCallback((box: HTMLElement) => {
    if (!isShown(box)) {
      hidden.current = true;
      return;
    }
    if (!hidden.current) return;
    hidden.current = false;
    const at = scrolledTo.current;
    if (at !== undefined && box.scrollTop !== at) box.scrollTop = at;
  }, []);

  // Placed again whenever the list's size changes, and first when it shows;
  // a list element that is replaced is observed anew.
  const observed = useRef<{ box: HTMLElement; observer: ResizeObserver } | undefined>(undefined);
  const observe = useCallback(
    (box: HTMLElement | null) => {
      if (observed.current?.box === box) return;
      observed.current?.observer.disconnect();
      observed.current = undefined;
      if (!box || typeof ResizeObserver !== "function") return;
      const observer = new ResizeObserver(() => {
        restore(box);
        place(box);
      });
      observer.observe(box);
      observed.current = { box, observer };
    },
    [place, restore],
  );
  useEffect(() => () => observe(null), [observe]);

  // After every commit, before paint: the list that shows again is where
  // it was before its buttons take the focus, and the row the view was on
  // stays where it was when the window moved.
  useLayoutEffect(() => {
    rendered.current = { slots, shown, count, windowed };
    const box = list.current;
    observe(box);
    if (!box) return;
    restore(box);
    const held = anchor.current;
    anchor.current = undefined;
    if (held === undefined) return;
    const position = slots.findIndex((slot) => slot.kind === "row" && slot.index === held.index);
    const child = position >= 0 ? box.children[position] : undefined;
    if (child === undefined) return;
    const moved = contentTop(box, child) - held.top;
    if (Math.abs(moved) >= 0.5) box.scrollTop += moved;
  });

  const onScroll = () => {
    const box = list.current;
    if (!box || !isShown(box)) return;
    scrolledTo.current = box.scrollTop;
    place(box);
  };

  return { list, windowed, slots, onScroll };
}
