// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installObservers } from "./conversation/testSupport";
import { installListLayout } from "./testListLayout";
import { useListWindow } from "./useListWindow";
import { windowItems } from "./windowItems";

const BAND = 500;
let observers: ReturnType<typeof installObservers>;
let layout: ReturnType<typeof installListLayout> | undefined;
let listHidden = false;

function lay(rowHeight: (index: number) => number) {
  layout = installListLayout({
    isList: (element) => element.classList.contains("probe"),
    band: BAND,
    rowHeight: (row) => rowHeight(Number(row.getAttribute("data-row"))),
    hidden: () => listHidden,
  });
}

beforeEach(() => {
  observers = installObservers();
  listHidden = false;
});

afterEach(() => {
  cleanup();
  layout?.undo();
  layout = undefined;
});

function Probe({ count, keep }: { count: number; keep?: readonly number[] }) {
  const { list, onScroll, ...span } = useListWindow(count, keep);
  return (
    <ul className="probe" ref={list} onScroll={onScroll}>
      {windowItems(
        span,
        count,
        (index) => (
          <li key={index} data-row={index}>
            row {index}
          </li>
        ),
        "gap",
      )}
    </ul>
  );
}

const probe = () => document.querySelector<HTMLElement>("ul.probe")!;
const rendered = () => [...probe().querySelectorAll("[data-row]")].map((row) => Number(row.getAttribute("data-row")));
const row = (index: number) => probe().querySelector(`[data-row="${index}"]`);
const topOf = (index: number) => row(index)!.getBoundingClientRect().top;

function scrollTo(top: number) {
  probe().scrollTop = top;
  fireEvent.scroll(probe());
}

/** The rendered row at the top of the band, and where it stands. */
function rowAtTop(): [number, number] {
  const found = rendered().find((index) => topOf(index) + row(index)!.getBoundingClientRect().height > 0)!;
  return [found, topOf(found)];
}

describe("a windowed list", () => {
  it("renders whole up to 150 rows, and only the rows near its visible part beyond", () => {
    lay(() => 50);
    const { rerender } = render(<Probe count={150} />);
    expect(rendered()).toHaveLength(150);
    expect(probe().querySelector("[data-spacer]")).toBeNull();
    rerender(<Probe count={2000} />);
    act(() => observers.reportResize());
    expect(rendered().length).toBeLessThan(60);
    expect(probe().lastElementChild?.hasAttribute("data-spacer")).toBe(true);
    // The room of the rows left out keeps the list as tall as it would be.
    expect(probe().scrollHeight).toBe(2000 * 50);
    scrollTo(1000 * 50);
    expect(rendered()).toContain(1000);
    expect(rendered()).not.toContain(0);
    expect(topOf(1000)).toBe(0);
  });

  it("keeps the row at the top of the view where it stands while its window moves over rows of other heights", () => {
    // Every third row is three times as tall: no single pitch places them.
    lay((index) => (index % 3 === 0 ? 120 : 40));
    render(<Probe count={2000} />);
    act(() => observers.reportResize());
    let moved = 0;
    let last = rendered()[0];
    for (let step = 0; step < 150; step += 1) {
      probe().scrollTop += 61;
      const [index, top] = rowAtTop();
      fireEvent.scroll(probe());
      if (rendered()[0] !== last) moved += 1;
      last = rendered()[0];
      expect(row(index)).not.toBeNull();
      expect(topOf(index)).toBeCloseTo(top, 0);
    }
    expect(moved).toBeGreaterThan(3);
  });

  it("keeps the kept rows rendered wherever the view is, in their place", () => {
    lay(() => 50);
    render(<Probe count={2000} keep={[1500, 3]} />);
    act(() => observers.reportResize());
    expect(rendered()).toContain(1500);
    expect(topOf(1500)).toBe(1500 * 50);
    scrollTo(800 * 50);
    expect(rendered()).toEqual(expect.arrayContaining([3, 800, 1500]));
    expect(topOf(1500)).toBe(700 * 50);
    expect(topOf(3)).toBe(-797 * 50);
  });

  it.each([
    ["renders again", (show: () => void) => show()],
    ["only changes size", () => observers.reportResize()],
  ])("stays as it is while hidden, and shows again where the person left it when it %s", (_, showAgain) => {
    lay(() => 50);
    const { rerender } = render(<Probe count={2000} />);
    act(() => observers.reportResize());
    scrollTo(1200 * 50 + 20);
    const before = rendered();
    listHidden = true;
    rerender(<Probe count={2000} keep={[]} />);
    act(() => observers.reportResize());
    expect(rendered()).toEqual(before);
    listHidden = false;
    act(() => showAgain(() => rerender(<Probe count={2000} keep={[1200]} />)));
    expect(probe().scrollTop).toBe(1200 * 50 + 20);
    expect(topOf(1200)).toBe(-20);
  });
});
