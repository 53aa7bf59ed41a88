// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { translator } from "../i18n";
import { ConversationLayout } from "./ConversationLayout";
import { Live, agentRoom, dmRoom, fakeStore, installObservers, type FakeStore } from "./conversation/testSupport";
import { renderInKit } from "./testKit";
import { installListLayout } from "./testListLayout";

const t = translator("en");
const ROW = 72;
const rooms = Array.from({ length: 2000 }, (_, index) =>
  index % 10 === 0 ? agentRoom(index + 1, { name: `Room ${index + 1}` }) : dmRoom(index + 1),
);

let observers: ReturnType<typeof installObservers>;
let layout: ReturnType<typeof installListLayout>;
/** Below 48rem the style sheet hides the list while a conversation is open. */
let narrow = false;

beforeEach(() => {
  narrow = false;
  observers = installObservers();
  layout = installListLayout({
    isList: (element) => element.classList.contains("room-list"),
    band: 8 * ROW,
    rowHeight: () => ROW,
    hidden: (list) => narrow && list.closest(".conversation-layout")?.getAttribute("data-room") === "true",
  });
});

afterEach(() => {
  cleanup();
  layout.undo();
  vi.unstubAllGlobals();
});

function showList(store: FakeStore) {
  renderInKit(<Live store={store}>{(view) => <ConversationLayout desktop={store} view={view} kind="dm" t={t} locale="en" />}</Live>);
  act(() => observers.reportResize());
}

const list = () => screen.getByRole("list", { name: "Direct messages" });
const rows = () => within(list()).queryAllByRole("listitem");
const rowButton = (name: string) => within(list()).getByText(name).closest("button")!;
function scrollList(top: number) {
  list().scrollTop = top;
  fireEvent.scroll(list());
}

describe("a long list of conversations", () => {
  it("renders the rows around its visible part, each saying where it stands of how many", () => {
    showList(fakeStore({ dms: rooms, loaded: { dms: true } }));
    expect(rows().length).toBeLessThan(60);
    expect(rows()[0]?.getAttribute("aria-posinset")).toBe("1");
    expect(rows()[0]?.getAttribute("aria-setsize")).toBe("2000");
    expect(list().scrollHeight).toBe(2000 * ROW);
    scrollList(ROW * 1200);
    expect(within(list()).queryByText("Room 1")).toBeNull();
    const far = rowButton("Room 1201").closest("li")!;
    expect(far.getAttribute("aria-posinset")).toBe("1201");
    expect(far.getBoundingClientRect().top).toBe(0);
    // An agent's row far down still shows its presence.
    expect(within(rowButton("Room 1211")).getByText("Agent · Online")).toBeTruthy();
  });

  it("searches the whole list, not only the rows rendered", () => {
    showList(fakeStore({ dms: rooms, loaded: { dms: true } }));
    fireEvent.change(screen.getByRole("searchbox", { name: "Find a conversation" }), { target: { value: "room 1999" } });
    expect(rows().map((row) => row.textContent)).toEqual([expect.stringContaining("Room 1999")]);
    expect(rows()[0]?.hasAttribute("aria-posinset")).toBe(false);
  });

  it("keeps the open conversation's row while the list scrolls away from it", () => {
    const store = fakeStore({ dms: rooms, loaded: { dms: true } });
    showList(store);
    fireEvent.click(rowButton("Room 4"));
    scrollList(ROW * 1500);
    const kept = rowButton("Room 4");
    expect(kept.getAttribute("aria-current")).toBe("true");
    expect(kept.closest("li")?.getAttribute("aria-posinset")).toBe("4");
  });

  it("in a narrow window, gives the focus back to the chosen row, with the list where the person left it", () => {
    narrow = true;
    const store = fakeStore({ dms: rooms, loaded: { dms: true } });
    showList(store);
    scrollList(ROW * 1500 + 30);
    const chosen = rowButton("Room 1503");
    fireEvent.click(chosen);
    expect(store.select).toHaveBeenCalledWith("dm", rooms[1502]!.id);
    // The list is hidden now, and reports its new size.
    act(() => observers.reportResize());
    const detail = screen.getByRole("region", { name: "Room 1503" });
    expect(document.activeElement).toBe(detail);

    fireEvent.click(within(detail).getByRole("button", { name: "Back to conversations" }));
    act(() => observers.reportResize());
    expect(document.activeElement).toBe(chosen);
    expect(list().scrollTop).toBe(ROW * 1500 + 30);
    expect(rowButton("Room 1501").closest("li")?.getBoundingClientRect().top).toBe(-30);
  });
});
