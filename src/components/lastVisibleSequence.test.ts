// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { lastVisibleSequence } from "./lastVisibleSequence";

// jsdom lays nothing out, so each element is given its box by hand.
function place(element: Element, top: number, height: number, inner?: { clientTop?: number; clientHeight?: number }) {
  element.getBoundingClientRect = () =>
    ({ top, bottom: top + height, height, left: 0, right: 100, width: 100, x: 0, y: top, toJSON: () => ({}) }) as DOMRect;
  Object.defineProperty(element, "clientTop", { configurable: true, value: inner?.clientTop ?? 0 });
  Object.defineProperty(element, "clientHeight", { configurable: true, value: inner?.clientHeight ?? height });
}

interface RowSpec {
  sequence?: string;
  top: number;
  height: number;
}

/** A list whose band is 100..300 (a 1px top border, 200px inside) holding the given rows. */
function timeline(rows: RowSpec[], band = { top: 99, height: 202, clientTop: 1, clientHeight: 200 }) {
  const list = document.createElement("ol");
  place(list, band.top, band.height, { clientTop: band.clientTop, clientHeight: band.clientHeight });
  for (const spec of rows) {
    const row = document.createElement("li");
    if (spec.sequence !== undefined) row.setAttribute("data-sequence", spec.sequence);
    place(row, spec.top, spec.height);
    list.append(row);
  }
  return list;
}

describe("lastVisibleSequence", () => {
  it.each([
    { name: "the lowest row fully inside", rows: [{ sequence: "1", top: 100, height: 50 }, { sequence: "2", top: 150, height: 50 }], want: 2 },
    { name: "a row with one pixel inside the band", rows: [{ sequence: "1", top: 100, height: 50 }, { sequence: "2", top: 299, height: 50 }], want: 2 },
    { name: "a row that starts at the band's bottom edge", rows: [{ sequence: "1", top: 100, height: 50 }, { sequence: "2", top: 300, height: 50 }], want: 1 },
    { name: "a row under the top border only", rows: [{ sequence: "4", top: 60, height: 40 }], want: 0 },
    { name: "a row ending one pixel into the band", rows: [{ sequence: "4", top: 60, height: 41 }], want: 4 },
    { name: "rows below the band", rows: [{ sequence: "1", top: 120, height: 30 }, { sequence: "2", top: 400, height: 30 }], want: 1 },
    { name: "a row taller than the band", rows: [{ sequence: "9", top: 0, height: 1000 }], want: 9 },
    { name: "children without a sequence", rows: [{ sequence: "3", top: 100, height: 20 }, { top: 200, height: 20 }, { sequence: "0", top: 220, height: 20 }, { sequence: "x", top: 240, height: 20 }], want: 3 },
    { name: "no rows", rows: [], want: 0 },
  ])("finds $name", ({ rows, want }) => {
    expect(lastVisibleSequence(timeline(rows))).toBe(want);
  });

  it("ignores a horizontal scroll bar below the inner height", () => {
    // The box is 220 high but only 200 are inside: the rest is a scroll bar.
    const list = timeline([{ sequence: "1", top: 100, height: 20 }, { sequence: "2", top: 305, height: 10 }], {
      top: 100, height: 220, clientTop: 0, clientHeight: 200,
    });
    expect(lastVisibleSequence(list)).toBe(1);
  });

  it("with a sequence, answers it only when its own row is visible", () => {
    const list = timeline([
      { sequence: "5", top: 40, height: 40 },
      { sequence: "6", top: 120, height: 40 },
      { sequence: "7", top: 200, height: 40 },
    ]);
    expect(lastVisibleSequence(list, 6)).toBe(6);
    expect(lastVisibleSequence(list, 5)).toBe(0);
    expect(lastVisibleSequence(list, 8)).toBe(0);
    expect(lastVisibleSequence(list)).toBe(7);
  });

  it("is 0 without an element or without height", () => {
    expect(lastVisibleSequence(null)).toBe(0);
    expect(lastVisibleSequence(undefined, 3)).toBe(0);
    expect(lastVisibleSequence(timeline([{ sequence: "1", top: 0, height: 10 }], { top: 0, height: 0, clientTop: 0, clientHeight: 0 }))).toBe(0);
  });

  it("takes the band from a scroll area and the rows from a list inside it", () => {
    const area = document.createElement("section");
    place(area, 0, 300);
    const premise = document.createElement("header");
    place(premise, 0, 250);
    const stream = timeline([{ sequence: "10", top: 250, height: 40 }, { sequence: "11", top: 310, height: 40 }]);
    area.append(premise, stream);
    expect(lastVisibleSequence(area, undefined, stream)).toBe(10);
    expect(lastVisibleSequence(area, 11, stream)).toBe(0);
    expect(lastVisibleSequence(area, undefined, null)).toBe(0);
  });
});
