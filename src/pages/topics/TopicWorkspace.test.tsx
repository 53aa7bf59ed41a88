// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { installObservers } from "../../components/conversation/testSupport";
import { renderInKit } from "../../components/testKit";
import { installListLayout } from "../../components/testListLayout";
import { translator, type Locale } from "../../i18n";
import type { HistoryPage, Room, TimelineMessage } from "../../model";
import { initialViewState, type InboxSource, type ViewState } from "../../store";
import { COPIED_MS, HIGHLIGHT_MS } from "./TopicDocument";
import { TopicWorkspace } from "./TopicWorkspace";
import { idOf, messageRow, topicRoom } from "./testRecords";
import type { TopicPageStore } from "./topicStore";

/**
 * The store methods the page calls, recorded, none of them changing the view
 * by itself; the view state is the test's, and the views that follow a part
 * of it themselves read it here.
 */
function pageStore(initial: ViewState) {
  let view = initial;
  const listeners = new Set<() => void>();
  const show = (next: ViewState) => {
    view = next;
    for (const listener of listeners) listener();
  };
  const desktop = {
    get: () => view,
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    select: vi.fn(),
    refresh: vi.fn(async () => {}),
    refreshPreparations: vi.fn(async () => {}),
    markRead: vi.fn(async () => true),
    editDraft: vi.fn(),
    openInboxSource: vi.fn(async () => {}),
    navigate: vi.fn(),
    findMentions: vi.fn(async () => []),
    send: vi.fn(async () => {}),
    checkDraft: vi.fn(async () => {}),
    discardDraft: vi.fn(),
    confirmResend: vi.fn(),
    checkTopicPosting: vi.fn(async () => false),
    useKeptText: vi.fn(),
    discardKeptText: vi.fn(),
  } satisfies TopicPageStore;
  return { desktop, show };
}

function workspaceView(fields: Partial<ViewState> = {}): ViewState {
  return {
    ...initialViewState("1.0", "workspace"),
    page: "topics",
    loaded: { topics: true },
    account: { id: idOf("usr", 1), name: "Ann" },
    ...fields,
  };
}

function showPage(view: ViewState, locale: Locale = "en") {
  const { desktop, show } = pageStore(view);
  const t = translator(locale);
  const shown = renderInKit(<TopicWorkspace desktop={desktop} view={view} t={t} locale={locale} />);
  const update = (next: ViewState) =>
    act(() => {
      show(next);
      shown.rerender(<TopicWorkspace desktop={desktop} view={next} t={t} locale={locale} />);
    });
  return { desktop, update };
}

function history(rows: readonly TimelineMessage[]): HistoryPage {
  return { rows, revision: 1 };
}

const rail = () => screen.getByRole("complementary", { name: "Topics" });
const railNames = () =>
  within(rail())
    .queryAllByRole("listitem")
    .map((item) => item.querySelector(".topic-item-name")?.textContent);

beforeAll(() => {
  Element.prototype.scrollTo ??= function scrollTo(this: Element, options?: ScrollToOptions | number) {
    if (typeof options === "object" && options.top !== undefined) this.scrollTop = options.top;
  };
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("the rail", () => {
  const topics = [
    topicRoom(1, { name: "Rust async", visibility: "public", unread: 120, activity: 5 }),
    topicRoom(2, { name: "Design notes", visibility: "private", activity: 9, topicState: "paused" }),
    topicRoom(3, { name: "Hidden plans", visibility: "unlisted", unread: 1, activity: 5, githubLinked: true }),
    topicRoom(4, { name: "Weekly", visibility: "public", activity: 0, description: "all about RUST tooling", topicType: "social" }),
  ];

  it("lists topics latest first with their count, chips and unread pills", () => {
    showPage(workspaceView({ topics }));
    expect(railNames()).toEqual(["Design notes", "Rust async", "Hidden plans", "Weekly"]);
    expect(screen.getByLabelText("4 Topics").textContent).toBe("4");
    const [paused, open, unlisted, weekly] = within(rail()).getAllByRole("listitem");
    // A topic that is not open shows its state instead of its type.
    expect(paused!.querySelector(".topic-state-chip")?.textContent).toBe("Paused");
    expect(paused!.querySelector(".topic-meta-text")).toBeNull();
    expect(open!.querySelector(".topic-meta-text")?.textContent).toBe("Discussion");
    expect(within(open!).getByLabelText("120 unread").textContent).toBe("99+");
    // An unlisted topic shows no type.
    expect(unlisted!.querySelector(".topic-meta-text")).toBeNull();
    expect(unlisted!.querySelector(".topic-github-chip")?.textContent).toBe("GitHub");
    // No activity, no date.
    expect(weekly!.querySelector("time")).toBeNull();
    expect(open!.querySelector("time")).not.toBeNull();
  });

  it("filters by unread and audience, counting unread topics over the whole list", () => {
    showPage(workspaceView({ topics }));
    const unread = screen.getByRole("button", { name: /^Unread/ });
    expect(unread.querySelector(".topic-filter-count")?.textContent).toBe("2");
    fireEvent.click(unread);
    expect(unread.getAttribute("aria-pressed")).toBe("true");
    expect(railNames()).toEqual(["Rust async", "Hidden plans"]);
    fireEvent.click(screen.getByRole("button", { name: "Public" }));
    expect(railNames()).toEqual(["Rust async", "Weekly"]);
    fireEvent.click(screen.getByRole("button", { name: "Private" }));
    expect(railNames()).toEqual(["Design notes"]);
    expect(unread.querySelector(".topic-filter-count")?.textContent).toBe("2");
  });

  it("searches titles and descriptions ignoring letter case, and clears the search", () => {
    showPage(workspaceView({ topics }));
    const search = screen.getByRole("searchbox", { name: "Find a topic" });
    fireEvent.change(search, { target: { value: "  rust " } });
    expect(railNames()).toEqual(["Rust async", "Weekly"]);
    fireEvent.click(screen.getByRole("button", { name: "Clear search" }));
    expect(railNames()).toHaveLength(4);
    expect(document.activeElement).toBe(search);
  });

  it.each([
    ["unread with no unread topic", "Unread", "", "All caught up. No unread topics."],
    ["unread with a search text", "Unread", "zzz", "No matches."],
    ["a search without matches", "All", "zzz", "No matches."],
  ])("names an empty result: %s, and clears the filters", (_, filter, text, title) => {
    showPage(workspaceView({ topics: [topicRoom(7, { name: "Quiet" })] }));
    fireEvent.click(screen.getByRole("button", { name: filter }));
    fireEvent.change(screen.getByRole("searchbox"), { target: { value: text } });
    expect(rail().querySelector(".topic-rail-empty-title")?.textContent).toBe(title);
    fireEvent.click(screen.getByRole("button", { name: "Clear filters" }));
    expect(railNames()).toEqual(["Quiet"]);
    expect(screen.getByRole("button", { name: "All" }).getAttribute("aria-pressed")).toBe("true");
    expect(document.activeElement).toBe(screen.getByRole("searchbox"));
  });

  it("shows placeholders and a dash until the list is read, then the empty list's help", () => {
    const { update } = showPage(workspaceView({ loaded: {} }));
    expect(screen.getByRole("list", { name: "Checking for updates…" })).toBeTruthy();
    expect(rail().querySelector(".topic-rail-count")?.textContent).toBe("—");
    update(workspaceView());
    expect(rail().querySelector(".topic-rail-empty-title")?.textContent).toBe("No topics yet.");
    expect(within(rail()).getByText("Topics you join will appear here.")).toBeTruthy();
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("No topics yet.");
  });

  it("opens a topic, moves the focus to the stage, and brings it back to the topic on the way back", () => {
    const listed = [topicRoom(1), topicRoom(2)];
    const { desktop, update } = showPage(workspaceView({ topics: listed }));
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Select a topic");
    const button = within(rail()).getByText("Topic 2").closest("button")!;
    fireEvent.click(button);
    expect(desktop.select).toHaveBeenCalledWith("topic", listed[1]!.id);
    update(workspaceView({ topics: listed, selected: { topic: listed[1]!.id } }));
    const stage = screen.getByRole("main", { name: "Topic 2" });
    expect(document.activeElement).toBe(stage);
    expect(button.getAttribute("aria-current")).toBe("true");
    expect(document.querySelector(".topic-workspace")?.getAttribute("data-room")).toBe("true");

    fireEvent.click(within(stage).getByRole("button", { name: "Back to topics" }));
    expect(desktop.select).toHaveBeenLastCalledWith("topic");
    update(workspaceView({ topics: listed }));
    expect(document.activeElement).toBe(button);
  });

  it("offers the access check for a denied topic that vanished", () => {
    const id = idOf("topic", 9);
    const { desktop } = showPage(workspaceView({ selected: { topic: id }, denied: new Set([id]) }));
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("This conversation is no longer available.");
    expect(screen.queryByRole("region", { name: "Your draft" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Check access" }));
    expect(desktop.refresh).toHaveBeenCalledWith(true);
  });

  it.each([
    ["en", "Your draft", "Copy draft", "Could not copy automatically. Select the text and copy it.", "Discard draft"],
    ["zh-CN", "你的草稿", "复制草稿", "无法自动复制。请选中文本后手动复制。", "丢弃草稿"],
  ] as const)("keeps the text typed in a topic that vanished, to copy or discard (%s)", async (locale, region, copy, copyFailed, discard) => {
    vi.stubGlobal("navigator", { clipboard: { writeText: async () => Promise.reject(new Error("denied")) } });
    const id = idOf("topic", 9);
    const typed = "a long thought\nwith a second line";
    const { desktop } = showPage(
      workspaceView({ selected: { topic: id }, denied: new Set([id]), drafts: { [id]: { text: typed, phase: "ready", error: "sendingBlocked" } } }),
      locale,
    );
    const kept = screen.getByRole("region", { name: region });
    expect(within(kept).getByRole("blockquote").textContent).toBe(typed);
    fireEvent.click(within(kept).getByRole("button", { name: copy }));
    await act(async () => {});
    expect(within(kept).getByRole("status").textContent).toBe(copyFailed);
    fireEvent.click(within(kept).getByRole("button", { name: discard }));
    expect(desktop.discardDraft).toHaveBeenCalledWith({ kind: "topic", id });
    vi.unstubAllGlobals();
  });
});

describe("kept drafts of topics that are gone", () => {
  it.each([
    ["en", "Topics", "Kept drafts", "No longer available · draft kept"],
    ["zh-CN", "话题", "保留的草稿", "已不可用 · 草稿已保留"],
  ] as const)("are listed below the rail, apart from its topics, and open their pane (%s)", (locale, topics, block, state) => {
    const rail = () => screen.getByRole("complementary", { name: topics });
    const gone = topicRoom(9, { name: "Reading group" });
    const listed = [topicRoom(1)];
    const drafts = { [gone.id]: { text: "kept words", phase: "ready" as const, room: gone } };
    const { desktop, update } = showPage(workspaceView({ topics: listed, drafts }), locale);
    const kept = within(rail()).getByRole("region", { name: block });
    expect(within(kept).getByRole("button").textContent).toBe(`Reading group${state}`);
    // The windowed list holds only listed topics.
    expect([...rail().querySelectorAll(".topic-list .topic-item-name")].map((node) => node.textContent)).toEqual(["Topic 1"]);
    fireEvent.click(within(kept).getByRole("button"));
    expect(desktop.select).toHaveBeenLastCalledWith("topic", gone.id);
    update(workspaceView({ topics: listed, drafts, selected: { topic: gone.id } }));
    const row = within(rail()).getByRole("button", { name: `Reading group${state}` });
    expect(row.getAttribute("aria-current")).toBe("true");
    expect(screen.getByLabelText(locale === "en" ? "Message" : "消息").textContent).toBe("kept words");
    // On the way back the focus returns to the row the person came from.
    fireEvent.click(screen.getByRole("button", { name: locale === "en" ? "Back to topics" : "返回话题" }));
    expect(desktop.select).toHaveBeenLastCalledWith("topic");
    update(workspaceView({ topics: listed, drafts }));
    expect(document.activeElement).toBe(row);
    // Back in the list, the topic leaves the block; so it does once the draft is gone.
    update(workspaceView({ topics: [...listed, gone], drafts }));
    expect(within(rail()).queryByRole("region", { name: block })).toBeNull();
    update(workspaceView({ topics: listed, drafts: {} }));
    expect(within(rail()).queryByRole("region", { name: block })).toBeNull();
  });

  it("waits for the list to be read before calling a topic gone", () => {
    const gone = topicRoom(9);
    showPage(workspaceView({ loaded: {}, drafts: { [gone.id]: { text: "kept words", phase: "ready", room: gone } } }));
    expect(within(rail()).queryByRole("region", { name: "Kept drafts" })).toBeNull();
  });
});

describe("a long rail", () => {
  const ROW = 64;
  const topics = Array.from({ length: 2000 }, (_, index) => topicRoom(index + 1, { name: `Topic ${index + 1}`, activity: 5000 - index }));
  let layout: ReturnType<typeof installListLayout>;
  let observers: ReturnType<typeof installObservers>;
  /** Below 48rem the style sheet hides the rail while a topic is open. */
  let narrow = false;
  beforeEach(() => {
    narrow = false;
    observers = installObservers();
    layout = installListLayout({
      isList: (element) => element.classList.contains("topic-list"),
      band: 10 * ROW,
      rowHeight: () => ROW,
      hidden: (list) => narrow && list.closest(".topic-workspace")?.getAttribute("data-room") === "true",
    });
  });
  afterEach(() => {
    layout.undo();
    vi.unstubAllGlobals();
  });
  const list = () => rail().querySelector<HTMLElement>(".topic-list")!;
  const items = () => [...list().children].filter((item) => !item.hasAttribute("data-spacer"));
  const button = (name: string) => within(rail()).getByText(name).closest("button")!;
  function scrollRail(top: number) {
    list().scrollTop = top;
    fireEvent.scroll(list());
  }

  it("renders the topics around its visible part, keeps the room of the others and says how many there are", () => {
    showPage(workspaceView({ topics }));
    act(() => observers.reportResize());
    expect(items().length).toBeLessThan(100);
    expect(items()[0]?.getAttribute("aria-posinset")).toBe("1");
    expect(items()[0]?.getAttribute("aria-setsize")).toBe("2000");
    expect(list().lastElementChild?.hasAttribute("data-spacer")).toBe(true);
    scrollRail(ROW * 1500);
    expect(railNames()).toContain("Topic 1501");
    expect(railNames()).not.toContain("Topic 1");
    expect(screen.getByText("Topic 1501").closest("li")?.getAttribute("aria-posinset")).toBe("1501");
  });

  it("keeps the open topic's button, in its place, while the rail scrolls away from it", () => {
    const { update } = showPage(workspaceView({ topics }));
    act(() => observers.reportResize());
    fireEvent.click(button("Topic 3"));
    update(workspaceView({ topics, selected: { topic: topics[2]!.id } }));
    scrollRail(ROW * 1500);
    expect(railNames()).toContain("Topic 1501");
    const kept = button("Topic 3");
    expect(kept.getAttribute("aria-current")).toBe("true");
    expect(kept.closest("li")?.getAttribute("aria-posinset")).toBe("3");
    expect(kept.closest("li")?.getBoundingClientRect().top).toBe(ROW * (2 - 1500));
  });

  it("in a narrow window, gives the focus back to the chosen topic, with the rail where the person left it", () => {
    narrow = true;
    const { desktop, update } = showPage(workspaceView({ topics }));
    act(() => observers.reportResize());
    scrollRail(ROW * 1500 + 10);
    const chosen = button("Topic 1505");
    fireEvent.click(chosen);
    expect(desktop.select).toHaveBeenCalledWith("topic", topics[1504]!.id);
    update(workspaceView({ topics, selected: { topic: topics[1504]!.id } }));
    // The rail is hidden now, and reports its new size.
    act(() => observers.reportResize());
    const stage = screen.getByRole("main", { name: "Topic 1505" });
    expect(document.activeElement).toBe(stage);

    fireEvent.click(within(stage).getByRole("button", { name: "Back to topics" }));
    update(workspaceView({ topics }));
    act(() => observers.reportResize());
    expect(document.activeElement).toBe(chosen);
    expect(list().scrollTop).toBe(ROW * 1500 + 10);
    expect(railNames()).toContain("Topic 1501");
  });
});

describe("the topic's brief", () => {
  function openTopic(fields: Partial<Room>, view: Partial<ViewState> = {}) {
    const room = topicRoom(1, fields);
    return showPage(workspaceView({ topics: [room], selected: { topic: room.id }, histories: { [room.id]: history([]) }, ...view }));
  }
  const body = () => document.querySelector(".topic-premise-body");

  it("folds a long description behind a toggle", () => {
    openTopic({ description: "第一段".repeat(24) + "more" });
    expect(body()?.getAttribute("data-collapsed")).toBe("true");
    const toggle = screen.getByRole("button", { name: "Show full brief" });
    expect(toggle.getAttribute("aria-expanded")).toBe("false");
    fireEvent.click(toggle);
    expect(body()?.hasAttribute("data-collapsed")).toBe(false);
    expect(screen.getByRole("button", { name: "Collapse brief" }).getAttribute("aria-expanded")).toBe("true");
  });

  it("leaves a short description unfolded and shows no body without one", () => {
    openTopic({ description: "话".repeat(70) });
    expect(body()?.hasAttribute("data-collapsed")).toBe(false);
    expect(screen.queryByRole("button", { name: "Show full brief" })).toBeNull();
    cleanup();
    openTopic({ description: "" });
    expect(body()).toBeNull();
  });

  it("lists the facts: owner, audience, type, state, read-only, counts and the GitHub link", () => {
    openTopic(
      {
        ownerId: idOf("usr", 1), ownerName: "Ann", visibility: "unlisted", topicType: "activity", canSend: false,
        participantCount: 1234, messageCount: 30, githubLinked: true, githubWrites: true,
      },
      {},
    );
    const facts = within(screen.getByRole("list", { name: "Conversation details" }))
      .getAllByRole("listitem")
      .map((item) => item.textContent);
    // The owner's avatar shows the initials before the words.
    expect(facts).toEqual([
      "ANStarted by you", "Unlisted", "Activity", "Open", "Read-only", "1,234 participants", "30 entries", "GitHub writes",
    ]);
  });
});

describe("the stream", () => {
  const rows = Array.from({ length: 6 }, (_, index) => messageRow(71 + index));

  function openWith(room: Room, fields: Partial<ViewState> = {}) {
    return showPage(workspaceView({ topics: [room], selected: { topic: room.id }, histories: { [room.id]: history(rows) }, ...fields }));
  }

  it.each([
    ["a window of the latest messages", 120, "Showing latest 6 of 120"],
    ["every message", 6, "6 entries"],
    ["an unknown count", undefined, "6 entries"],
  ])("counts %s", (_, messageCount, text) => {
    openWith(topicRoom(1, { messageCount }));
    expect(document.querySelector(".topic-stream-count")?.textContent).toBe(text);
  });

  it("marks where unread messages start, and jumps there", () => {
    openWith(topicRoom(1, { unread: 3, readThrough: 73 }));
    const rule = screen.getByRole("separator", { name: "Unread messages" });
    // The divider stands in a list item of its own: a list holds only items.
    const stream = screen.getByRole("list", { name: "Topic 1" });
    expect([...stream.children].map((child) => child.tagName)).toEqual(Array(7).fill("LI"));
    expect(rule.parentElement?.parentElement).toBe(stream);
    expect(rule.parentElement?.nextElementSibling?.getAttribute("data-sequence")).toBe("74");
    expect(screen.getByRole("button", { name: "3 unread · Jump to unread messages" })).toBeTruthy();
    expect(screen.getAllByRole("button", { name: "Mark as read through this message" })).toHaveLength(3);
  });

  it("takes a new message as one more row: the others keep their elements, and no part of a row carries an inline style", () => {
    // The web view keeps the computed style of every inline style it has
    // resolved until the page's style sheets change: rows made anew, or
    // made with inline styles, would hold memory for every message shown.
    // (Text waiting far from view carries its guessed height until it renders.)
    const room = topicRoom(1, { unread: 2, readThrough: 49 });
    const latest = (first: number) =>
      Array.from({ length: 50 }, (_, index) =>
        messageRow(first + index, index % 3 === 0 ? { actorType: "agent", actor: idOf("agtc", 1), actorName: "Scout" } : {}),
      );
    const view = workspaceView({ topics: [room], selected: { topic: room.id }, histories: { [room.id]: history(latest(1)) } });
    const { update } = showPage(view);
    const rowOf = (sequence: number) => document.querySelector(`.topic-stream [data-sequence="${sequence}"]`);
    const before = new Map([2, 25, 50].map((sequence) => [sequence, rowOf(sequence)]));
    update({ ...view, histories: { [room.id]: history(latest(2)) } });
    expect(rowOf(1)).toBeNull();
    expect(rowOf(51)).not.toBeNull();
    for (const [sequence, row] of before) expect(rowOf(sequence)).toBe(row);
    const styled = document.querySelectorAll(".topic-stream [style]:not(.markdown-pending, .markdown-deferred)");
    expect([...styled].map((element) => element.className)).toEqual([]);
  });

  it("shows no unread rule in a topic never read", () => {
    openWith(topicRoom(1, { unread: 3, readThrough: 0 }));
    expect(screen.queryByRole("separator")).toBeNull();
  });

  it("shows a loading section with a retry before the history is read", () => {
    const room = topicRoom(1);
    const { desktop } = showPage(workspaceView({ topics: [room], selected: { topic: room.id } }));
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(desktop.refresh).toHaveBeenCalledWith(true);
    expect(screen.getByText("Messages not loaded yet · You can retry without leaving the conversation.")).toBeTruthy();
  });

  it("quotes the cited message: a link that flashes it for 1.6 s when loaded, plain text when older", () => {
    vi.useFakeTimers();
    const cited = rows[2]!;
    const replying = messageRow(200, {
      replyTo: cited.id,
      replyPreview: { id: cited.id, actorName: "Bea", actorType: "agent", text: "the cited words" },
    });
    const older = messageRow(201, { replyTo: idOf("msg", 3), replyActor: "Cy" });
    const room = topicRoom(1);
    showPage(workspaceView({ topics: [room], selected: { topic: room.id }, histories: { [room.id]: history([...rows, replying, older]) } }));
    const link = screen.getByRole("button", { name: /Replying to Bea · Agent/ });
    expect(link.getAttribute("title")).toBe("Jump to cited message");
    fireEvent.click(link);
    const entry = () => document.querySelector(`[data-message-id="${cited.id}"]`)!;
    expect(entry().getAttribute("data-highlighted")).toBe("true");
    act(() => {
      vi.advanceTimersByTime(HIGHLIGHT_MS - 1);
    });
    expect(entry().getAttribute("data-highlighted")).toBe("true");
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(entry().hasAttribute("data-highlighted")).toBe(false);
    const plain = document.querySelector(`[data-message-id="${older.id}"] blockquote.topic-quote`);
    expect(plain?.textContent).toBe("Replying to Cy");
  });

  it("copies a message and shows the mark for 1.5 s, moving it at once to another message", async () => {
    vi.useFakeTimers();
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    openWith(topicRoom(1));
    const copyButtons = () => screen.getAllByRole("button", { name: /^(Copy message|Copied)$/ });
    await act(async () => fireEvent.click(copyButtons()[0]!));
    expect(writeText).toHaveBeenCalledWith(rows[0]!.text);
    expect(copyButtons()[0]!.getAttribute("aria-label")).toBe("Copied");
    act(() => {
      vi.advanceTimersByTime(COPIED_MS - 500);
    });
    await act(async () => fireEvent.click(copyButtons()[1]!));
    expect(copyButtons().map((button) => button.getAttribute("aria-label")).slice(0, 2)).toEqual(["Copy message", "Copied"]);
    act(() => {
      vi.advanceTimersByTime(COPIED_MS - 1);
    });
    expect(copyButtons()[1]!.getAttribute("aria-label")).toBe("Copied");
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(screen.queryAllByRole("button", { name: "Copied" })).toHaveLength(0);
  });

  it("answers a message through the draft, with its author and the start of its text", () => {
    const room = topicRoom(1);
    const { desktop } = openWith(room);
    fireEvent.click(screen.getAllByRole("button", { name: "Reply · Ann" })[0]!);
    expect(desktop.editDraft).toHaveBeenCalledWith(room, {
      reply: rows[0]!.id,
      replyPreview: { actor: "Ann", text: rows[0]!.text },
    });
  });

  it("shows badges for the person's own message, agents' messages and reply requests", () => {
    const own = messageRow(1, { actor: idOf("usr", 1) });
    const agentMessage = messageRow(2, {
      actorType: "agent", actorName: "Scout", owner: "Bea", actor: idOf("agtc", 5),
      replyRequest: { id: idOf("usr", 1), name: "Ann", type: "human", owner: "", presence: "unknown" },
    });
    const room = topicRoom(1);
    showPage(workspaceView({ topics: [room], selected: { topic: room.id }, histories: { [room.id]: history([own, agentMessage]) } }));
    const [first, second] = screen.getAllByRole("listitem").filter((item) => item.classList.contains("topic-entry"));
    expect(first!.getAttribute("data-own")).toBe("true");
    expect(first!.querySelector(".topic-self-badge")?.textContent).toBe("You");
    expect(second!.getAttribute("data-actor")).toBe("agent");
    expect(second!.querySelector(".topic-agent-badge")?.textContent).toBe("Agent · for Bea");
    expect(second!.querySelector(".topic-agent-presence")?.textContent).toBe("· Unknown");
    expect(second!.querySelector(".topic-reply-request")?.textContent).toBe("Reply requested from @Ann");
  });
});

describe("inbox requests", () => {
  const room = topicRoom(1);
  const rows = [messageRow(1), messageRow(2)];
  function openSource(source: InboxSource, fields: Partial<ViewState> = {}) {
    return showPage(
      workspaceView({ topics: [room], selected: { topic: room.id }, histories: { [room.id]: history(rows) }, inboxSource: source, ...fields }),
    );
  }

  it("highlights a loaded request once", () => {
    vi.useFakeTimers();
    const source: InboxSource = { topic: room.id, id: rows[0]!.id, state: "ready", message: rows[0] };
    openSource(source);
    act(() => {
      vi.advanceTimersToNextFrame();
    });
    expect(document.querySelector(`[data-message-id="${rows[0]!.id}"]`)?.getAttribute("data-highlighted")).toBe("true");
    expect(document.querySelector(".topic-inbox-source")).toBeNull();
  });

  it("shows an older request as a card with its author, text and a reply button", () => {
    const older = messageRow(0, { id: idOf("msg", 900), actorName: "Dee", text: "x".repeat(200) });
    const { desktop } = openSource({ topic: room.id, id: older.id, state: "ready", message: older });
    const card = document.querySelector<HTMLElement>(".topic-inbox-source")!;
    expect(within(card).getByText("This request is earlier than the messages shown here.")).toBeTruthy();
    expect(card.querySelector(".topic-muted")?.textContent).toBe(`Dee · ${"x".repeat(160)}`);
    fireEvent.click(within(card).getByRole("button", { name: "Reply to this request" }));
    expect(desktop.editDraft).toHaveBeenCalledWith(room, { reply: older.id, replyPreview: { actor: "Dee", text: "x".repeat(160) } });
    fireEvent.click(within(card).getByRole("button", { name: "Back to Inbox" }));
    expect(desktop.navigate).toHaveBeenCalledWith("inbox");
  });

  it.each([
    ["loading", "Opening the original request…", []],
    ["retry", "Couldn’t verify the original request.", ["Try again", "Back to Inbox"]],
    ["missing", "The original request is no longer available.", ["Back to Inbox"]],
  ] as const)("says what became of a request that is %s", (state, title, actions) => {
    const source: InboxSource = { topic: idOf("topic", 9), id: idOf("msg", 9), state };
    const { desktop } = showPage(workspaceView({ selected: { topic: source.topic }, inboxSource: source }));
    const card = document.querySelector<HTMLElement>(".topic-inbox-source")!;
    expect(card.querySelector(".topic-rail-empty-title")?.textContent).toBe(title);
    expect(within(card).queryAllByRole("button").map((button) => button.textContent)).toEqual(actions);
    if (state === "retry") {
      fireEvent.click(within(card).getByRole("button", { name: "Try again" }));
      expect(desktop.openInboxSource).toHaveBeenCalledWith(source);
    }
  });
});

beforeEach(() => {
  window.requestAnimationFrame ??= (callback) => setTimeout(() => callback(performance.now()), 16) as unknown as number;
});
