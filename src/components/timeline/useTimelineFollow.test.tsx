// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { useEffect } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installObservers } from "../conversation/testSupport";
import { installListLayout } from "../testListLayout";
import { useTimelineFollow, type TimelineFollow } from "./useTimelineFollow";

// A timeline of 50 rows, 100 pixels each until a test changes them, in a
// 400-pixel band; a divider item of 30 pixels may stand before a row.
const BAND = 400;
const heights = new Map<number, number>();
/** Above the rows of a topic: its brief and the stream's head. */
const blocks = new Map<string, number>();
let observers: ReturnType<typeof installObservers>;
let layout: ReturnType<typeof installListLayout>;
let follow: TimelineFollow | undefined;

beforeEach(() => {
  heights.clear();
  blocks.clear();
  observers = installObservers();
  layout = installListLayout({
    isList: (element) => element.classList.contains("probe"),
    isGroup: (element) => element.classList.contains("rows"),
    band: BAND,
    rowHeight: (row) => {
      const block = row.getAttribute("data-block");
      if (block !== null) return blocks.get(block) ?? 100;
      return row.hasAttribute("data-sequence") ? (heights.get(Number(row.getAttribute("data-sequence"))) ?? 100) : 30;
    },
  });
});

afterEach(() => {
  cleanup();
  layout.undo();
  vi.unstubAllGlobals();
  vi.useRealTimers();
  follow = undefined;
});

const sequences = Array.from({ length: 50 }, (_, index) => index + 1);

function Timeline({ rows = sequences, divider }: { rows?: readonly number[]; divider?: number }) {
  const timeline = useTimelineFollow({ rows, stickDistance: 2, startAtEnd: false });
  const { area: areaRef, onScroll } = timeline;
  useEffect(() => {
    follow = timeline;
  });
  return (
    <ol
      className="probe"
      ref={(element) => {
        areaRef.current = element;
      }}
      onScroll={onScroll}
    >
      {rows.map((sequence) => [
        sequence === divider && <li key={`divider ${sequence}`} className="divider" />,
        <li key={sequence} data-sequence={sequence}>
          row {sequence}
        </li>,
      ])}
    </ol>
  );
}

/** A topic's document: its brief and the stream's head above the list of rows, in one scrolling area. */
function TopicProbe() {
  const timeline = useTimelineFollow({ rows: sequences, stickDistance: 8, startAtEnd: false });
  const { area: areaRef, list: listRef, onScroll } = timeline;
  return (
    <section
      className="probe"
      ref={(element) => {
        areaRef.current = element;
      }}
      onScroll={onScroll}
    >
      <header data-block="brief">brief</header>
      <div data-block="head">discussion</div>
      <ol
        className="rows"
        ref={(element) => {
          listRef.current = element;
        }}
      >
        {sequences.map((sequence) => (
          <li key={sequence} data-sequence={sequence}>
            row {sequence}
          </li>
        ))}
      </ol>
    </section>
  );
}

const timeline = () => document.querySelector<HTMLElement>(".probe")!;
const row = (sequence: number) => timeline().querySelector<HTMLElement>(`[data-sequence="${sequence}"]`)!;
const topOf = (element: Element) => element.getBoundingClientRect().top;

function personScrolls(top: number) {
  timeline().scrollTop = top;
  fireEvent.scroll(timeline());
}

/** Rows change height, and the observers report it. */
function resize(changes: Record<number, number>) {
  for (const [sequence, height] of Object.entries(changes)) heights.set(Number(sequence), height);
  act(() => observers.reportResize());
}

const range = (first: number, last: number, height: number) =>
  Object.fromEntries(Array.from({ length: last - first + 1 }, (_, index) => [first + index, height]));

describe("the view keeps its place", () => {
  it("holds the first row whose top is in the view at its offset while rows above it, the row across the top of the view, it and below it change, until the person scrolls", () => {
    heights.set(20, 900); // a body not rendered yet, its height a guess
    render(<Timeline />);
    personScrolls(2650); // row 20 across the top of the view, row 21 150 pixels below it
    for (const changes of [{ 20: 620 }, range(5, 19, 300), { 21: 900 }, range(1, 19, 40), range(22, 50, 50), { 21: 60, 20: 30, 3: 500 }]) {
      resize(changes);
      expect(topOf(row(21))).toBe(150);
    }
    // Scrolled on, the view holds the row now first in it.
    personScrolls(timeline().scrollTop + 180); // row 21 across the top, row 22 30 pixels below it
    resize(range(1, 21, 120));
    expect(topOf(row(22))).toBe(30);
  });

  it.each([
    ["near its top, by its top", 2050, 21, -50],
    ["near its bottom, by the top of the row after it", 3500, 22, 500],
  ])("holds a row that covers the whole view by its edge nearer the view: %s", (_, scrolled, held, offset) => {
    heights.set(21, 2000);
    render(<Timeline />);
    personScrolls(scrolled);
    resize({ 21: 1200 });
    expect(topOf(row(held))).toBe(offset);
  });

  it("keeps the person's scroll that no event reported yet when rows change at the same time", () => {
    render(<Timeline />);
    personScrolls(2000);
    timeline().scrollTop = 2080; // scrolled on, not reported yet
    resize(range(1, 20, 150));
    expect(topOf(row(21))).toBe(-80);
  });

  it("holds rows that come and go: an older row dropped above, a newer one added below", () => {
    const { rerender } = render(<Timeline />);
    personScrolls(1010);
    rerender(<Timeline rows={[...sequences.slice(3), 51]} />);
    expect(topOf(row(11))).toBe(-10);
  });

  it("in a topic, holds what stands above the rows too: the stream's head stays while the brief above it renders", () => {
    render(<TopicProbe />);
    const head = document.querySelector("[data-block='head']")!;
    personScrolls(110); // the head, 10 pixels of it above the band
    blocks.set("brief", 640);
    act(() => observers.reportResize());
    expect(topOf(head)).toBe(-10);
    resize(range(1, 50, 300));
    expect(topOf(head)).toBe(-10);
  });

  it("opens at the top and stays there while rows render below it", () => {
    render(<Timeline />);
    resize(range(1, 50, 250));
    expect(timeline().scrollTop).toBe(0);
  });
});

describe("a jump", () => {
  it.each([
    ["top", 0],
    ["centre", (BAND - 100) / 2],
  ] as const)("brings its target to the %s of the view and holds it there while rows render", (place, offset) => {
    render(<Timeline />);
    act(() => follow!.jumpTo(row(30), place, "auto"));
    expect(topOf(row(30))).toBe(offset);
    resize({ ...range(1, 29, 180), ...range(31, 50, 20) });
    expect(topOf(row(30))).toBe(offset);
  });

  it("glides there, reaching its target while the rows above it render, and holds it", () => {
    vi.useFakeTimers({ toFake: ["requestAnimationFrame", "cancelAnimationFrame", "setTimeout", "clearTimeout", "Date"] });
    render(<Timeline divider={30} />);
    const divider = timeline().querySelector(".divider")!;
    act(() => follow!.jumpTo(divider as HTMLElement, "top"));
    act(() => {
      vi.advanceTimersByTime(100);
    });
    expect(topOf(divider)).toBeGreaterThan(0);
    // Bodies above render while it glides.
    resize(range(10, 29, 400));
    act(() => {
      vi.advanceTimersByTime(400);
    });
    expect(topOf(divider)).toBe(0);
    resize(range(1, 29, 60));
    expect(topOf(divider)).toBe(0);
  });

  it("stops gliding when the person scrolls", () => {
    vi.useFakeTimers({ toFake: ["requestAnimationFrame", "cancelAnimationFrame", "setTimeout", "clearTimeout", "Date"] });
    render(<Timeline />);
    act(() => follow!.jumpTo(row(40), "top"));
    act(() => {
      vi.advanceTimersByTime(100);
    });
    personScrolls(500);
    act(() => {
      vi.advanceTimersByTime(400);
    });
    expect(timeline().scrollTop).toBe(500);
  });

  it("holds the row after the divider when the divider moves on", () => {
    const { rerender } = render(<Timeline divider={30} />);
    act(() => follow!.jumpTo(timeline().querySelector(".divider") as HTMLElement, "top", "auto"));
    const below = topOf(row(30));
    // The read mark moved on: the divider now stands before row 35.
    rerender(<Timeline divider={35} />);
    act(() => observers.reportResize());
    expect(topOf(row(30))).toBe(below);
  });
});
