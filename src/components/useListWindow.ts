import { useEffect, useState, type RefObject } from "react";

/**
 * A list longer than this renders only the rows around its visible part;
 * a shorter one renders whole.
 */
export const WINDOW_FROM_ROWS = 150;

/** Rows rendered beyond the visible part, above and below. */
const OVERSCAN_ROWS = 12;

/** The distance from one row to the next until it is measured (pixels). */
const FIRST_PITCH = 64;

export interface ListWindow {
  /** The list is long enough to render only part of its rows. */
  readonly windowed: boolean;
  /** The rows to render: from `start` up to, not including, `end`. */
  readonly start: number;
  readonly end: number;
  /** The room the rows before `start` and after `end` would take (pixels). */
  readonly before: number;
  readonly after: number;
  /** For the list's scroll event. */
  readonly onScroll: () => void;
}

interface Placement {
  readonly start: number;
  readonly end: number;
  readonly pitch: number;
}

/** The distance from one row to the next among the rows shown, if two are. */
function measuredPitch(box: HTMLElement): number | undefined {
  const rows = [...box.children].filter((child) => !child.hasAttribute("data-spacer"));
  const first = rows[0];
  const last = rows.at(-1);
  if (first === undefined || last === undefined || rows.length < 2) return undefined;
  const pitch = (last.getBoundingClientRect().top - first.getBoundingClientRect().top) / (rows.length - 1);
  return pitch > 0 ? pitch : undefined;
}

/** The rows in and near the visible part of `box`; `shown` itself when they did not change. */
function placement(box: HTMLElement, shown: Placement): Placement {
  const pitch = measuredPitch(box) ?? shown.pitch;
  const start = Math.max(0, Math.floor(box.scrollTop / pitch) - OVERSCAN_ROWS);
  const end = Math.ceil((box.scrollTop + box.clientHeight) / pitch) + OVERSCAN_ROWS;
  const same = shown.start === start && shown.end === end && Math.abs(shown.pitch - pitch) < 0.5;
  return same ? shown : { start, end, pitch };
}

/**
 * Which rows of a long scrolling list to render: those in and near its
 * visible part, with the room of the others kept above and below, so that
 * two thousand rows cost what forty do. The distance from one row to the
 * next is measured from the rows shown (the rows of one list are alike).
 * `list` is the scrolling element; its element children are the rows,
 * between the spacers (marked `data-spacer`) that the caller renders for
 * `before` and `after`.
 */
export function useListWindow(list: RefObject<HTMLElement | null>, count: number): ListWindow {
  const windowed = count > WINDOW_FROM_ROWS;
  const [shown, setShown] = useState<Placement>({ start: 0, end: 2 * OVERSCAN_ROWS, pitch: FIRST_PITCH });

  // Placed again whenever the list's size changes, and first when it shows.
  useEffect(() => {
    const box = list.current;
    if (!box || !windowed || typeof ResizeObserver !== "function") return undefined;
    const resize = new ResizeObserver(() => setShown((before) => placement(box, before)));
    resize.observe(box);
    return () => resize.disconnect();
  }, [list, windowed]);

  const onScroll = () => {
    const box = list.current;
    if (box && windowed) setShown((before) => placement(box, before));
  };
  if (!windowed) return { windowed, start: 0, end: count, before: 0, after: 0, onScroll };
  const start = Math.min(shown.start, count);
  const end = Math.min(Math.max(shown.end, start), count);
  return { windowed, start, end, before: start * shown.pitch, after: (count - end) * shown.pitch, onScroll };
}
