// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { renderInKit } from "../../components/testKit";
import { Live, fakeStore, hexId, type FakeStore } from "../../components/conversation/testSupport";
import { translator } from "../../i18n";
import type { InboxItem, InboxListing } from "../../model";
import type { InboxState } from "../../store";
import { InboxPage } from "./InboxPage";

const t = translator("en");

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function item(n: number, overrides: Partial<InboxItem> = {}): InboxItem {
  return {
    id: hexId("msg", n),
    topic: hexId("topic", 1),
    title: "Launch plan",
    actorName: "Ann",
    actorType: "agent",
    preview: `Can you check step ${n}?`,
    date: Date.UTC(2024, 2, 5, 10, 20),
    ...overrides,
  };
}

function page(first: number, count: number, pendingCount: number, nextCursor?: string): InboxListing {
  const items = Array.from({ length: count }, (_, index) => item(first + index));
  return nextCursor === undefined ? { items, pendingCount } : { items, pendingCount, nextCursor };
}

function showInbox(inbox: InboxState) {
  const store = fakeStore({ inbox });
  renderInKit(<Live store={store}>{(view) => <InboxPage desktop={store} inbox={view.inbox} t={t} locale="en" />}</Live>);
  return store;
}

function setInbox(store: FakeStore, inbox: InboxState) {
  act(() => store.set({ inbox }));
}

const heading = () => screen.getByRole("heading", { level: 1, name: "Inbox" });
const navigation = () => screen.queryByRole("navigation", { name: "Inbox pages" });
const pageButton = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const rows = () => {
  const list = screen.queryByRole("list", { name: "Inbox" });
  return list ? within(list).getAllByRole("button") : [];
};

describe("paging", () => {
  it("walks from a full first page to the next and back, starting each page at its heading", () => {
    const store = showInbox({ data: page(1, 25, 40, "cursor-2"), cursors: [] });
    expect(rows()).toHaveLength(25);
    expect(document.activeElement).toBe(heading());
    expect(pageButton("Previous page").disabled).toBe(true);
    expect(pageButton("Next page").disabled).toBe(false);
    fireEvent.click(pageButton("Next page"));
    expect(store.refreshInbox).toHaveBeenCalledWith("next");
    pageButton("Next page").focus();
    setInbox(store, { data: page(26, 15, 40), cursors: ["cursor-2"] });
    expect(rows()).toHaveLength(15);
    expect(document.activeElement).toBe(heading());
    expect(pageButton("Previous page").disabled).toBe(false);
    expect(pageButton("Next page").disabled).toBe(true);
    fireEvent.click(pageButton("Previous page"));
    expect(store.refreshInbox).toHaveBeenLastCalledWith("previous");
  });

  it("keeps the focus where it is when the same page is read again", () => {
    const store = showInbox({ data: page(1, 3, 3), cursors: [] });
    const row = rows()[1] as HTMLElement;
    row.focus();
    setInbox(store, { data: page(1, 4, 4), cursors: [] });
    expect(document.activeElement).toBe(rows()[1]);
  });

  it("shows no page navigation for a single first page", () => {
    showInbox({ data: page(1, 3, 3), cursors: [] });
    expect(navigation()).toBeNull();
  });
});

describe("rows", () => {
  it("shows the request's preview over its author, kind, topic and date, and opens it", () => {
    const store = showInbox({ data: { items: [item(1), item(2, { preview: "", actorType: "human", actorName: "Bo" })], pendingCount: 2 }, cursors: [] });
    const [first, second] = rows() as [HTMLElement, HTMLElement];
    expect(first.textContent).toContain("Can you check step 1?");
    expect(first.textContent).toContain("Ann · Agent · Launch plan · Mar 5, 2024, 10:20");
    expect(first.querySelector("time")?.getAttribute("datetime")).toBe("2024-03-05T10:20:00.000Z");
    expect(second.textContent).toContain("Open the original request");
    expect(second.textContent).toContain("Bo · Person · Launch plan");
    fireEvent.click(second);
    expect(store.openInboxSource).toHaveBeenCalledWith(item(2, { preview: "", actorType: "human", actorName: "Bo" }));
  });
});

describe("status lines", () => {
  it.each([
    { name: "before the first answer", inbox: { cursors: [] }, status: "Checking for requests…" },
    { name: "when nothing is pending", inbox: { data: page(1, 0, 0), cursors: [] }, status: "No requests waiting for a reply." },
    { name: "for a later page without requests", inbox: { data: page(1, 0, 5), cursors: ["cursor-2"] }, status: "No requests on this page." },
  ])("says what is there $name", ({ inbox, status }) => {
    showInbox(inbox);
    expect(screen.getAllByRole("status").map((line) => line.textContent)).toEqual([status]);
  });

  it("keeps the rows of a page whose re-read failed, under the failure line, and retries the same page", () => {
    const store = showInbox({ data: page(1, 2, 2), cursors: ["cursor-2"], failed: true });
    expect(rows()).toHaveLength(2);
    expect(screen.getAllByRole("status").map((line) => line.textContent)).toEqual(["Couldn’t check for requests. Try again."]);
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(store.refreshInbox).toHaveBeenCalledWith();
  });

  it("shows only the failure line when no page was read yet", () => {
    showInbox({ cursors: [], failed: true });
    expect(rows()).toEqual([]);
    expect(screen.getAllByRole("status").map((line) => line.textContent)).toEqual(["Couldn’t check for requests. Try again."]);
    expect(navigation()).toBeNull();
  });
});
