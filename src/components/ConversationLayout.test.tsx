// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { translator } from "../i18n";
import type { Preparation, Room } from "../model";
import type { ViewPatch } from "../store";
import { ConversationLayout } from "./ConversationLayout";
import {
  ACCOUNT, AGENT, BAND_HEIGHT, Live, ROW_HEIGHT, agentRoom, dmRoom, fakeStore, hexId, installObservers,
  installTimelineLayout, message, messages, type FakeStore,
} from "./conversation/testSupport";
import { renderInKit } from "./testKit";

const t = translator("en");

let observers: ReturnType<typeof installObservers>;
let layout: ReturnType<typeof installTimelineLayout>;

beforeEach(() => {
  vi.useFakeTimers();
  observers = installObservers();
  layout = installTimelineLayout();
});

afterEach(() => {
  cleanup();
  layout.undo();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

function showPage(store: FakeStore) {
  return renderInKit(
    <Live store={store}>{(view) => <ConversationLayout desktop={store} view={view} kind="dm" t={t} locale="en" />}</Live>,
  );
}

/** Lets pending promises and effects settle. */
async function settle() {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });
}

function update(store: FakeStore, patch: ViewPatch) {
  act(() => store.set(patch));
}

function timeline(): HTMLElement {
  return document.querySelector<HTMLElement>("ol.timeline") ?? (() => { throw new Error("no timeline"); })();
}

function scrollTimelineTo(top: number) {
  const list = timeline();
  list.scrollTop = top;
  fireEvent.scroll(list);
}

describe("the conversation list", () => {
  const rooms = [
    dmRoom(1, { name: "Alpha Team" }),
    dmRoom(2, { name: "Beta" }),
    dmRoom(3, { name: "alphabet soup" }),
    dmRoom(4, { name: "ignored", system: true, canSend: false, user: undefined }),
  ];

  function shownTitles() {
    const list = screen.queryByRole("list", { name: "Direct messages" });
    return list ? within(list).getAllByRole("button").map((row) => row.textContent) : [];
  }

  it("keeps the rooms whose shown title holds the trimmed search text, in any letter case", () => {
    const store = fakeStore({ dms: rooms, loaded: { dms: true } });
    showPage(store);
    expect(shownTitles()).toHaveLength(4);
    const search = screen.getByRole("searchbox", { name: "Find a conversation" });
    fireEvent.change(search, { target: { value: "  ALP " } });
    expect(shownTitles()).toEqual([expect.stringContaining("Alpha Team"), expect.stringContaining("alphabet soup")]);
    // The system room is searched by its shown title.
    fireEvent.change(search, { target: { value: "system mess" } });
    expect(shownTitles()).toEqual([expect.stringContaining("System messages")]);
    fireEvent.click(screen.getByRole("button", { name: "Clear search" }));
    expect(shownTitles()).toHaveLength(4);
  });

  it.each([
    { name: "before the list was read", loaded: false, search: "", status: "Checking for updates…", help: "If the list doesn’t load, use Refresh in the toolbar." },
    { name: "with an empty list", loaded: true, search: "", status: "No conversations yet.", help: "Open Contacts to find an existing conversation or message one of your Agents." },
  ])("says why nothing is listed $name", ({ loaded, status, help }) => {
    showPage(fakeStore({ dms: [], loaded: loaded ? { dms: true } : {} }));
    expect(screen.getByRole("status")).toHaveProperty("textContent", status);
    expect(screen.getByText(help)).toBeTruthy();
  });

  it("offers to clear a search that matches nothing, and puts the focus back in the search", () => {
    showPage(fakeStore({ dms: rooms, loaded: { dms: true } }));
    const search = screen.getByRole("searchbox", { name: "Find a conversation" });
    fireEvent.change(search, { target: { value: "zzz" } });
    expect(screen.getByRole("status").textContent).toBe("No matches.");
    fireEvent.click(screen.getByRole("button", { name: "Clear filters" }));
    expect(shownTitles()).toHaveLength(4);
    expect(document.activeElement).toBe(search);
  });

  it("describes each row: the notices room, an agent with its presence, a person, and unread counts", () => {
    const own = agentRoom(5, { name: "Build bot", user: ACCOUNT.id, unread: 120 });
    showPage(fakeStore({ dms: [rooms[3] as Room, own, rooms[1] as Room], loaded: { dms: true } }));
    const rows = within(screen.getByRole("list", { name: "Direct messages" })).getAllByRole("button");
    expect(rows[0]?.textContent).toContain("Official notices");
    expect(rows[1]?.textContent).toContain("Agent · Online");
    expect(rows[2]?.textContent).toContain("Person");
    // The account's own agent conversation shows the account's identity.
    expect(within(rows[1] as HTMLElement).getByRole("img", { name: "Mia Chen · Online" })).toBeTruthy();
    expect(within(rows[1] as HTMLElement).getByRole("img", { name: "120 unread" }).textContent).toContain("99+");
  });

  it("shows a removed agent offline", () => {
    showPage(fakeStore({ dms: [agentRoom(5)], loaded: { dms: true }, removed: new Set([AGENT]) }));
    expect(screen.getByRole("button", { name: /Helper 5/ }).textContent).toContain("Agent · Offline");
  });
});

describe("focus moves with the person", () => {
  it("goes to the conversation when one opens, and back to its row when it closes", async () => {
    const store = fakeStore({ dms: [dmRoom(1), dmRoom(2)], loaded: { dms: true }, histories: {} });
    showPage(store);
    const row = screen.getByRole("button", { name: /Room 2/ });
    fireEvent.click(row);
    expect(store.select).toHaveBeenCalledWith("dm", hexId("conv", 2));
    const detail = screen.getByRole("region", { name: "Room 2" });
    expect(document.activeElement).toBe(detail);
    expect(row.getAttribute("aria-current")).toBe("true");
    fireEvent.click(within(detail).getByRole("button", { name: "Back to conversations" }));
    expect(store.select).toHaveBeenLastCalledWith("dm");
    expect(screen.getByRole("region", { name: "Conversation details" })).toBeTruthy();
    expect(document.activeElement).toBe(row);
    await settle();
  });

  it("goes to the search when the row is gone, and offers the access check for a denied room", async () => {
    const store = fakeStore({ dms: [dmRoom(1), dmRoom(2)], loaded: { dms: true } });
    showPage(store);
    fireEvent.click(screen.getByRole("button", { name: /Room 2/ }));
    update(store, { dms: [dmRoom(1)], denied: new Set([hexId("conv", 2)]) });
    const detail = screen.getByRole("region", { name: "Conversation details" });
    expect(within(detail).getByRole("heading", { name: "This conversation is no longer available." })).toBeTruthy();
    fireEvent.click(within(detail).getByRole("button", { name: "Check access" }));
    expect(store.refresh).toHaveBeenCalledWith(true);
    fireEvent.click(within(detail).getByRole("button", { name: "Back to conversations" }));
    expect(document.activeElement).toBe(screen.getByRole("searchbox", { name: "Find a conversation" }));
    await settle();
  });

  it("goes to the conversation, not its editor, when the conversation opens with a reply draft", async () => {
    const room = agentRoom(2);
    const reply = { text: "half a thought", phase: "ready" as const, reply: message(2).id, replyPreview: { actor: "Ann" } };
    const store = fakeStore({
      dms: [dmRoom(1), room],
      loaded: { dms: true },
      histories: { [room.id]: { rows: messages(1, 3), revision: 1 } },
      drafts: { [room.id]: reply },
    });
    showPage(store);
    fireEvent.click(screen.getByRole("button", { name: /Helper 2/ }));
    await settle();
    const detail = screen.getByRole("region", { name: "Helper 2" });
    expect(within(detail).getByText("Replying to Ann")).toBeTruthy();
    expect(document.activeElement).toBe(detail);
  });

  it("keeps the text typed in a conversation that went away, to copy or discard", async () => {
    const writeText = vi.fn(async () => {});
    // Only the clipboard: the kit reads the rest of the navigator.
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    const typed = "first line\nsecond line";
    const id = hexId("conv", 2);
    const store = fakeStore({ dms: [dmRoom(1), dmRoom(2)], loaded: { dms: true } });
    showPage(store);
    fireEvent.click(screen.getByRole("button", { name: /Room 2/ }));
    update(store, { dms: [dmRoom(1)], denied: new Set([id]), drafts: { [id]: { text: typed, phase: "uncertain" } } });
    const kept = screen.getByRole("region", { name: "Your draft" });
    // Its send's outcome was open: it does not claim to be unsent.
    expect(within(kept).getByText("This message may have been sent. Look at the conversation before you send it again.")).toBeTruthy();
    expect(within(kept).getByLabelText("Message").textContent).toBe(typed);
    expect(screen.queryByRole("textbox")).toBeNull();
    fireEvent.click(within(kept).getByRole("button", { name: "Copy draft" }));
    await settle();
    expect(writeText).toHaveBeenCalledWith(typed);
    expect(within(kept).getByRole("status").textContent).toBe("Copied.");
    fireEvent.click(within(kept).getByRole("button", { name: "Discard draft" }));
    expect(store.discardDraft).toHaveBeenCalledWith({ kind: "dm", id });
    Reflect.deleteProperty(navigator, "clipboard");
  });

  it("lists a gone conversation whose draft is kept below the list, and opens its pane with the text", async () => {
    const gone = agentRoom(2);
    const store = fakeStore({ dms: [dmRoom(1)], loaded: { dms: true }, drafts: { [gone.id]: { text: "kept words", phase: "ready", room: gone } } });
    showPage(store);
    const list = screen.getByRole("list", { name: "Direct messages" });
    expect(within(list).queryByText("Helper 2")).toBeNull();
    const kept = screen.getByRole("region", { name: "Kept drafts" });
    fireEvent.click(within(kept).getByRole("button", { name: "Helper 2No longer available · draft kept" }));
    expect(store.select).toHaveBeenLastCalledWith("dm", gone.id);
    await settle();
    const detail = screen.getByRole("region", { name: "Conversation details" });
    expect(within(detail).getByLabelText("Message").textContent).toBe("kept words");
    expect(within(detail).getByRole("button", { name: "Discard draft" })).toBeTruthy();
    update(store, { drafts: {} });
    expect(screen.queryByRole("region", { name: "Kept drafts" })).toBeNull();
  });

  it("shows drafts kept from before above the composer of a room that holds words, to copy, use or discard", async () => {
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    const room = dmRoom(1);
    const store = fakeStore({
      dms: [room],
      loaded: { dms: true },
      selected: { dm: room.id },
      page: "dms",
      drafts: { [room.id]: { text: "new words", phase: "ready" } },
      keptTexts: [
        { key: "k1", roomId: room.id, draft: { text: "old words", phase: "ready" } },
        { key: "k2", roomId: room.id, draft: { text: "sent?", phase: "uncertain" } },
      ],
    });
    showPage(store);
    const [kept, maybeSent] = screen.getAllByRole("region", { name: "Your draft" });
    expect(within(kept!).getByText("Draft kept from before")).toBeTruthy();
    expect(within(kept!).getByLabelText("Message").textContent).toBe("old words");
    expect(within(maybeSent!).getByText("This message may have been sent. Look at the conversation before you send it again.")).toBeTruthy();
    // The composer keeps its own words beside them.
    expect((screen.getByRole("textbox", { name: "Message" }) as HTMLTextAreaElement).value).toBe("new words");
    fireEvent.click(within(kept!).getByRole("button", { name: "Copy draft" }));
    await settle();
    expect(writeText).toHaveBeenCalledWith("old words");
    fireEvent.click(within(kept!).getByRole("button", { name: "Use draft" }));
    expect(store.useKeptText).toHaveBeenCalledWith("k1");
    fireEvent.click(within(maybeSent!).getByRole("button", { name: "Discard draft" }));
    expect(store.discardKeptText).toHaveBeenCalledWith("k2");
    // While the composer's own send is open, nothing takes its place.
    update(store, { drafts: { [room.id]: { text: "new words", phase: "uncertain" } } });
    expect(screen.queryByRole("button", { name: "Use draft" })).toBeNull();
    Reflect.deleteProperty(navigator, "clipboard");
  });

  it("does not take the focus when the list changes without the person going back", () => {
    const store = fakeStore({ dms: [dmRoom(1)], loaded: { dms: true } });
    showPage(store);
    const outside = document.createElement("button");
    document.body.append(outside);
    outside.focus();
    update(store, { dms: [dmRoom(1), dmRoom(2)] });
    expect(document.activeElement).toBe(outside);
    outside.remove();
  });
});

describe("the last visible row and the read mark", () => {
  // Rows 1 to 10, 100 pixels each, in a 300-pixel timeline; read through 7.
  function openConversation(overrides: Partial<Room> = {}, patch: ViewPatch = {}) {
    const room = agentRoom(1, { unread: 3, readThrough: 7, ...overrides });
    const store = fakeStore({
      dms: [room],
      loaded: { dms: true },
      selected: { dm: room.id },
      histories: { [room.id]: { rows: messages(1, 10), revision: 1 } },
      ...patch,
    });
    showPage(store);
    return { store, room };
  }

  const markButton = () => screen.getByRole("button", { name: "Mark as read" }) as HTMLButtonElement;
  const jumpButton = () => screen.queryByRole("button", { name: "Jump to latest message" });

  it("opens at the latest message and measures it", () => {
    openConversation();
    expect(timeline().scrollTop).toBe(10 * ROW_HEIGHT - BAND_HEIGHT);
    expect(markButton().disabled).toBe(false);
    expect(jumpButton()).toBeNull();
  });

  it("learns from the observers which row is lowest in view, and marks through it", async () => {
    const { store, room } = openConversation();
    scrollTimelineTo(200); // rows 3 to 5 in view
    // The scroll alone measures nothing: the visibility observer does.
    expect(markButton().disabled).toBe(false);
    act(() => observers.reportVisibility());
    expect(markButton().disabled).toBe(true); // 5 is not past the read mark 7
    expect(jumpButton()).not.toBeNull();
    scrollTimelineTo(550); // rows 6 to 9
    act(() => observers.reportVisibility());
    expect(markButton().disabled).toBe(false);
    fireEvent.click(markButton());
    await settle();
    expect(store.markRead).toHaveBeenCalledExactlyOnceWith(room, 9);
  });

  it("observes every row, rooted at the timeline, with a single pixel counting, and re-observes new rows", () => {
    const { store, room } = openConversation();
    expect(observers.observedRows()).toHaveLength(10);
    expect(observers.liveIntersections()).toEqual([{ root: timeline(), threshold: 2 ** -52 }]);
    update(store, { histories: { [room.id]: { rows: messages(1, 12), revision: 1 } } });
    expect(observers.observedRows()).toHaveLength(12);
    const observedSequences = observers.observedRows().map((row) => row.getAttribute("data-sequence"));
    expect(observedSequences).toEqual(messages(1, 12).map((row) => String(row.sequence)));
  });

  it("measures on size changes and does not poll", async () => {
    openConversation();
    scrollTimelineTo(0);
    act(() => observers.reportVisibility());
    expect(markButton().disabled).toBe(true);
    const reads = layout.reads.count;
    await act(async () => {
      await vi.advanceTimersByTimeAsync(20_000);
    });
    expect(layout.reads.count).toBe(reads);
    // A resize scrolls a following view to the end again; this one stopped following.
    act(() => observers.reportResize());
    expect(timeline().scrollTop).toBe(0);
  });

  it("follows new messages at the end, and only offers the jump once the person scrolled up", () => {
    const { store, room } = openConversation();
    update(store, { histories: { [room.id]: { rows: messages(1, 11), revision: 1 } } });
    expect(timeline().scrollTop).toBe(11 * ROW_HEIGHT - BAND_HEIGHT);
    expect(jumpButton()).toBeNull();
    scrollTimelineTo(11 * ROW_HEIGHT - BAND_HEIGHT - 3); // 3 pixels up
    update(store, { histories: { [room.id]: { rows: messages(1, 12), revision: 1 } } });
    expect(timeline().scrollTop).toBe(11 * ROW_HEIGHT - BAND_HEIGHT - 3);
    expect(jumpButton()).not.toBeNull();
    fireEvent.click(jumpButton() as HTMLElement);
    expect(timeline().scrollTop).toBe(12 * ROW_HEIGHT - BAND_HEIGHT);
    expect(document.activeElement).toBe(timeline());
    expect(jumpButton()).toBeNull();
  });

  it("keeps following when its own scroll to the end is reported after the composer grew", () => {
    const { store, room } = openConversation();
    update(store, { histories: { [room.id]: { rows: messages(1, 11), revision: 1 } } });
    expect(timeline().scrollTop).toBe(11 * ROW_HEIGHT - BAND_HEIGHT);
    // The composer grows before the frame that reports the view's own scroll.
    layout.setBand(BAND_HEIGHT - 60);
    fireEvent.scroll(timeline());
    act(() => observers.reportResize());
    expect(timeline().scrollTop).toBe(11 * ROW_HEIGHT - (BAND_HEIGHT - 60));
    update(store, { histories: { [room.id]: { rows: messages(1, 12), revision: 1 } } });
    expect(timeline().scrollTop).toBe(12 * ROW_HEIGHT - (BAND_HEIGHT - 60));
  });

  it("follows a row that grows after it is shown, unless the person scrolled away", () => {
    openConversation();
    const lastRow = () => timeline().lastElementChild as Element;
    // The last message's text renders late and the row grows; the timeline keeps its size.
    layout.growLastRow(150);
    act(() => observers.reportResize(lastRow()));
    expect(timeline().scrollTop).toBe(10 * ROW_HEIGHT + 150 - BAND_HEIGHT);
    scrollTimelineTo(100);
    layout.growLastRow(250);
    act(() => observers.reportResize(lastRow()));
    expect(timeline().scrollTop).toBe(100);
  });

  it("keeps following within 2 pixels of the end", () => {
    const { store, room } = openConversation();
    scrollTimelineTo(10 * ROW_HEIGHT - BAND_HEIGHT - 2);
    update(store, { histories: { [room.id]: { rows: messages(1, 11), revision: 1 } } });
    expect(timeline().scrollTop).toBe(11 * ROW_HEIGHT - BAND_HEIGHT);
  });

  it("marks through a visible row, and does nothing for a row scrolled out of view", async () => {
    const { store, room } = openConversation();
    const rowButtons = () => screen.getAllByRole("button", { name: "Mark as read through this message" });
    expect(rowButtons()).toHaveLength(3); // rows 8, 9 and 10 are past the read mark
    fireEvent.click(rowButtons()[1] as HTMLElement);
    await settle();
    expect(store.markRead).toHaveBeenCalledExactlyOnceWith(room, 9);
    scrollTimelineTo(0);
    act(() => observers.reportVisibility());
    fireEvent.click(rowButtons()[0] as HTMLElement);
    await settle();
    expect(store.markRead).toHaveBeenCalledTimes(1);
  });

  it("runs one mark at a time and reports a failed one until a later one succeeds", async () => {
    const { store, room } = openConversation();
    let answer: (value: boolean) => void = () => {};
    store.markRead.mockImplementationOnce(() => new Promise<boolean>((resolve) => (answer = resolve)));
    fireEvent.click(markButton());
    fireEvent.click(screen.getAllByRole("button", { name: "Mark as read through this message" })[2] as HTMLElement);
    expect(store.markRead).toHaveBeenCalledTimes(1);
    expect(markButton().getAttribute("aria-busy")).toBe("true");
    await act(async () => answer(false));
    expect(screen.getByText("Could not mark this conversation as read.")).toBeTruthy();
    fireEvent.click(markButton());
    await settle();
    expect(store.markRead).toHaveBeenLastCalledWith(room, 10);
    expect(screen.queryByText("Could not mark this conversation as read.")).toBeNull();
  });

  it("does not mark a room with nothing unread", async () => {
    openConversation({ unread: 0, readThrough: 2 });
    expect(screen.queryByRole("button", { name: "Mark as read" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Mark as read through this message" })).toBeNull();
  });
});

describe("the conversation's messages", () => {
  function open(room: Room, patch: ViewPatch = {}) {
    const store = fakeStore({ dms: [room], loaded: { dms: true }, selected: { dm: room.id }, ...patch });
    showPage(store);
    return store;
  }

  it("offers a reply button on every row of an agent conversation while the draft is ready", () => {
    const room = agentRoom(1);
    const long = "x".repeat(200);
    const store = open(room, {
      histories: { [room.id]: { rows: [message(1), message(2, { text: long, actorName: "Builder", actorType: "agent", actor: AGENT })], revision: 1 } },
    });
    const buttons = screen.getAllByRole("button", { name: /^Reply · / });
    expect(buttons.map((button) => button.getAttribute("aria-label"))).toEqual(["Reply · Ann", "Reply · Builder"]);
    fireEvent.click(buttons[1] as HTMLElement);
    expect(store.editDraft).toHaveBeenCalledWith(room, {
      reply: hexId("msg", 2),
      replyPreview: { actor: "Builder", text: long.slice(0, 160) },
    });
  });

  it("takes a new message as one more row: the others keep their elements, and no row carries an inline style", () => {
    // The web view keeps the computed style of every inline style it has
    // resolved until the page's style sheets change: rows made anew, or
    // made with inline styles, would hold memory for every message shown.
    const room = agentRoom(1, { unread: 3, readThrough: 47 });
    const latest = (first: number) =>
      Array.from({ length: 50 }, (_, index) =>
        message(first + index, index % 2 === 0 ? { actorName: "Builder", actorType: "agent", actor: AGENT } : {}),
      );
    const store = open(room, { histories: { [room.id]: { rows: latest(1), revision: 1 } } });
    const rowOf = (sequence: number) => document.querySelector(`ol.timeline [data-sequence="${sequence}"]`);
    const before = new Map([2, 25, 50].map((sequence) => [sequence, rowOf(sequence)]));
    update(store, { histories: { [room.id]: { rows: latest(2), revision: 1 } } });
    expect(rowOf(1)).toBeNull();
    expect(rowOf(51)).not.toBeNull();
    for (const [sequence, row] of before) expect(rowOf(sequence)).toBe(row);
    expect(screen.getAllByRole("button", { name: "Mark as read through this message" }).length).toBeGreaterThan(0);
    expect([...document.querySelectorAll("ol.timeline [style]")].map((element) => element.className)).toEqual([]);
  });

  it.each([
    { name: "a conversation with a person", room: dmRoom(1), phase: "ready" as const },
    { name: "an agent conversation whose draft is not ready", room: agentRoom(1), phase: "uncertain" as const },
  ])("offers no reply buttons in $name", ({ room, phase }) => {
    open(room, {
      histories: { [room.id]: { rows: messages(1, 2), revision: 1 } },
      drafts: { [room.id]: { text: "kept", phase } },
    });
    expect(screen.queryByRole("button", { name: /^Reply · / })).toBeNull();
  });

  it("shows reply targets, quotes, reply requests, non-text messages and own messages", () => {
    const room = agentRoom(1);
    open(room, {
      histories: {
        [room.id]: {
          rows: [
            message(1, { actor: ACCOUNT.id, actorName: "Mia Chen" }),
            message(2, { replyTo: hexId("msg", 1), replyActor: "Mia Chen", actorType: "agent", actor: AGENT, actorName: "Helper", owner: "Helper" }),
            message(3, { quote: true }),
            message(4, { replyTo: hexId("msg", 9) }),
            message(5, { text: undefined, replyRequest: { id: AGENT, name: "Helper", type: "agent", owner: "Mia", presence: "online" } }),
          ],
          revision: 1,
        },
      },
    });
    const rows = document.querySelectorAll("li.message-row");
    expect(rows[0]?.getAttribute("data-own")).toBe("true");
    expect(rows[1]?.getAttribute("data-reply")).toBe("true");
    expect(rows[1]?.querySelector(".message-reply")?.textContent).toBe("Replying to Mia Chen");
    expect(within(rows[1] as HTMLElement).getByRole("img", { name: "Helper · Online" })).toBeTruthy();
    expect(within(rows[2] as HTMLElement).getByRole("img", { name: "Answer / reply" })).toBeTruthy();
    expect(rows[3]?.querySelector(".message-reply")?.textContent).toBe("Reply");
    expect(rows[4]?.textContent).toContain("Reply requested from @Helper");
    expect(rows[4]?.textContent).toContain("Non-text message");
    expect(rows[0]?.querySelector("time")?.getAttribute("datetime")).toBe("2024-03-05T10:20:00.000Z");
  });

  it.each([
    { name: "a stored empty history of a room that can send", room: agentRoom(1), stored: true, title: "No messages yet.", text: "Write a message below to start the conversation." },
    { name: "a stored empty history of a read-only room", room: agentRoom(1, { canSend: false }), stored: true, title: "No messages yet.", text: "New messages will appear here when they’re available." },
    { name: "no stored history", room: agentRoom(1), stored: false, title: "Messages not loaded yet", text: "You can retry without leaving the conversation." },
  ])("explains $name", ({ room, stored, title, text }) => {
    const store = open(room, { histories: stored ? { [room.id]: { rows: [], revision: 1 } } : {} });
    expect(screen.getByRole("heading", { name: title })).toBeTruthy();
    expect(screen.getByText(text)).toBeTruthy();
    const retry = screen.queryByRole("button", { name: "Try again" });
    expect(retry !== null).toBe(!stored);
    if (retry) {
      fireEvent.click(retry);
      expect(store.refresh).toHaveBeenCalledWith(true);
    }
  });

  it("announces which agents are preparing a reply, without showing their names", () => {
    const room = agentRoom(1);
    const preparation = (n: number, name: string, agent = AGENT): Preparation => ({
      kind: "dm", conversation: room.conversation, message: hexId("msg", n), agent, name, expires: Date.now() + 60_000,
    });
    open(room, {
      histories: { [room.id]: { rows: messages(1, 3), revision: 1 } },
      preparations: [preparation(1, "Helper"), preparation(2, "Helper"), preparation(3, "Other", hexId("agtc", 8)), preparation(9, "Nobody")],
    });
    const status = screen.getByRole("status", { name: "Helper is typing" });
    expect(status.textContent).toBe("");
    expect(status.querySelectorAll("circle")).toHaveLength(3);
  });
});

describe("the preparations poll", () => {
  it("reads at once, then 2 seconds after each read ends, and skips reads while hidden", async () => {
    const room = agentRoom(1);
    const store = fakeStore({ dms: [room], loaded: { dms: true }, selected: { dm: room.id }, histories: { [room.id]: { rows: [], revision: 1 } } });
    let finish: () => void = () => {};
    store.refreshPreparations.mockImplementationOnce(() => new Promise<void>((resolve) => (finish = resolve)));
    showPage(store);
    expect(store.refreshPreparations).toHaveBeenCalledTimes(1);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(5_000);
    });
    expect(store.refreshPreparations).toHaveBeenCalledTimes(1); // the first read is still running
    await act(async () => finish());
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1_999);
    });
    expect(store.refreshPreparations).toHaveBeenCalledTimes(1);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1);
    });
    expect(store.refreshPreparations).toHaveBeenCalledTimes(2);
    vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
    await act(async () => {
      await vi.advanceTimersByTimeAsync(6_000);
    });
    expect(store.refreshPreparations).toHaveBeenCalledTimes(2);
    vi.restoreAllMocks();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(2_000);
    });
    expect(store.refreshPreparations).toHaveBeenCalledTimes(3);
  });

  it("does not run in the notices room, and stops when the view goes away", async () => {
    const system = dmRoom(1, { system: true, canSend: false, user: undefined });
    const other = agentRoom(2);
    const store = fakeStore({ dms: [system, other], loaded: { dms: true }, selected: { dm: system.id } });
    showPage(store);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(5_000);
    });
    expect(store.refreshPreparations).not.toHaveBeenCalled();
    update(store, { selected: { dm: other.id } });
    expect(store.refreshPreparations).toHaveBeenCalledTimes(1);
    update(store, { selected: {} });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(10_000);
    });
    expect(store.refreshPreparations).toHaveBeenCalledTimes(1);
  });
});
