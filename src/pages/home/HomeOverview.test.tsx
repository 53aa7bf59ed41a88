// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ModelReport, ProviderInfo } from "../../model";
import { agent, dm, topic } from "./testRooms";
import { never, renderHome, signedInStore } from "./testHome";

afterEach(cleanup);

const loaded = { topics: true, dms: true, devices: true } as const;
const provider: ProviderInfo = { source: "desktop", format: "openai", base_url: "https://llm.example/v1", model: "claude-haiku" };
const report = (patch: Partial<ModelReport> = {}): ModelReport => ({
  env_file: "/home/me/.env", default_model: null, manual: provider, provider, status: "connected", ...patch,
});

function home(patch: Parameters<typeof signedInStore>[1] = {}, locale: "en" | "zh-CN" = "en") {
  const { store, sent } = signedInStore(never, { localModel: { report: report() }, ...patch });
  const calls = {
    select: vi.spyOn(store, "select"),
    navigate: vi.spyOn(store, "navigate"),
    selectDevice: vi.spyOn(store, "selectDevice"),
    logout: vi.spyOn(store, "logout").mockResolvedValue(undefined),
    localModel: vi.spyOn(store, "localModel").mockResolvedValue(false),
  };
  renderHome(store, locale);
  return { store, sent, calls };
}

const cell = (label: string) => screen.getByText(label, { selector: ".overview-summary-label" }).closest("button")!;
const feedRows = () => [...document.querySelectorAll(".overview-feed-row")].map((row) => row.querySelector(".overview-row-title")!.textContent);

describe("summary strip", () => {
  it("waits for the lists with dashes and skeleton rows", () => {
    home({ loaded: {} });
    for (const label of ["Unread", "Active topics", "Direct messages"]) {
      expect(within(cell(label)).getByText("—")).toBeTruthy();
      expect(within(cell(label)).getByText("Checking for updates…")).toBeTruthy();
    }
    expect(within(cell("Unread")).getByText("—").closest("button")!.querySelector("[data-tone]")!.getAttribute("data-tone")).toBe("neutral");
    expect(screen.getByRole("list", { name: "Checking for updates…" }).getAttribute("aria-busy")).toBe("true");
    expect(document.querySelectorAll(".overview-skeleton-row")).toHaveLength(4);
    expect(screen.getByText("If the list doesn’t load, use Refresh in the toolbar.")).toBeTruthy();
  });

  it("writes counts with the locale's digit grouping and caps unread at 99+", () => {
    const topics = Array.from({ length: 1200 }, (_, i) => topic(i + 1, { unread: i < 120 ? 1 : 0, topicState: i % 2 ? "paused" : "" }));
    home({ loaded, topics, dms: [dm(1), dm(2, { unread: 3 })] });
    expect(within(cell("Unread")).getByText("99+")).toBeTruthy();
    expect(within(cell("Unread")).getByText("Across 121 conversations")).toBeTruthy();
    expect(cell("Unread").querySelector(".overview-summary-dot")!.getAttribute("data-tone")).toBe("attention");
    expect(within(cell("Active topics")).getByText("1,200")).toBeTruthy();
    expect(within(cell("Active topics")).getByText("600 open")).toBeTruthy();
    expect(within(cell("Direct messages")).getByText("2")).toBeTruthy();
    expect(within(cell("Direct messages")).getByText("1 unread")).toBeTruthy();
    expect(within(screen.getByRole("group", { name: "Filter recent discussions" })).getByText("99+")).toBeTruthy();
  });

  it("writes the Chinese texts with the same grouping", () => {
    const topics = Array.from({ length: 1500 }, (_, i) => topic(i + 1));
    home({ loaded, topics }, "zh-CN");
    expect(within(cell("活跃话题")).getByText("1,500")).toBeTruthy();
  });

  it("leaves denied rooms out of every count, the feed and the resume target", () => {
    const hidden = dm(9, { unread: 50, activity: 1e9 });
    const { calls } = home({ loaded, topics: [topic(1)], dms: [hidden, dm(2)], denied: new Set([hidden.id]) });
    expect(within(cell("Unread")).getByText("0")).toBeTruthy();
    expect(within(cell("Unread")).getByText("All caught up")).toBeTruthy();
    expect(cell("Unread").querySelector(".overview-summary-dot")!.getAttribute("data-tone")).toBe("success");
    expect(within(cell("Direct messages")).getByText("1")).toBeTruthy();
    expect(feedRows()).toEqual(["Person 2", "Topic 1"]);
    fireEvent.click(within(document.querySelector(".overview-header") as HTMLElement).getByRole("button", { name: "All topics" }));
    expect(calls.navigate).toHaveBeenCalledWith("topics");
  });

  it("says when there are no topics or conversations", () => {
    home({ loaded, topics: [], dms: [] });
    expect(within(cell("Active topics")).getByText("No topics yet.")).toBeTruthy();
    expect(within(cell("Direct messages")).getByText("No conversations yet.")).toBeTruthy();
  });
});

describe("resuming", () => {
  it("opens the most recent unread conversation from the header and the unread cell", () => {
    const target = dm(5, { unread: 1, activity: 9_000 });
    const { calls } = home({ loaded, topics: [topic(1, { unread: 4, activity: 8_000 }), topic(2, { activity: 99_000 })], dms: [target] });
    fireEvent.click(screen.getByRole("button", { name: "Resume unread" }));
    expect(calls.select).toHaveBeenLastCalledWith("dm", target.id);
    fireEvent.click(cell("Unread"));
    expect(calls.select).toHaveBeenLastCalledWith("dm", target.id);
    fireEvent.click(cell("Direct messages"));
    expect(calls.select).toHaveBeenLastCalledWith("dm", target.id);
    fireEvent.click(screen.getByRole("button", { name: "Open an unread DM" }));
    expect(calls.select).toHaveBeenCalledTimes(4);
  });

  it("goes to the lists when nothing is unread", () => {
    const { calls } = home({ loaded, topics: [topic(1)], dms: [dm(1)] });
    fireEvent.click(cell("Unread"));
    fireEvent.click(cell("Direct messages"));
    fireEvent.click(within(document.querySelector(".overview-panel-foot") as HTMLElement).getByRole("button", { name: "Direct messages" }));
    expect(calls.navigate.mock.calls).toEqual([["topics"], ["dms"], ["dms"]]);
    expect(calls.select).not.toHaveBeenCalled();
  });
});

describe("room feed", () => {
  it("shows seven rooms, unread first, and filters them", () => {
    const topics = Array.from({ length: 8 }, (_, i) => topic(i + 1));
    const dms = [dm(1, { unread: 2, activity: 10 }), dm(2), dm(3, { unread: 1, activity: 20 }), dm(4)];
    home({ loaded, topics, dms });
    expect(feedRows()).toEqual(["Person 3", "Person 1", "Topic 8", "Topic 7", "Topic 6", "Topic 5", "Topic 4"]);
    const tabs = screen.getByRole("group", { name: "Filter recent discussions" });
    fireEvent.click(within(tabs).getByRole("button", { name: /Unread/ }));
    expect(screen.getByRole("heading", { name: "Unread conversations" })).toBeTruthy();
    expect(within(tabs).getByRole("button", { name: /Unread/ }).getAttribute("aria-pressed")).toBe("true");
    expect(within(tabs).getByRole("button", { name: /Unread/ }).getAttribute("data-active")).toBe("true");
    expect(feedRows()).toEqual(["Person 3", "Person 1"]);
    fireEvent.click(within(tabs).getByRole("button", { name: "Direct messages" }));
    expect(screen.getByRole("heading", { name: "Recent discussions" })).toBeTruthy();
    expect(feedRows()).toEqual(["Person 4", "Person 2", "Person 3", "Person 1"]);
    fireEvent.click(within(tabs).getByRole("button", { name: "Topics" }));
    expect(feedRows()).toHaveLength(7);
    expect(feedRows()[0]).toBe("Topic 8");
  });

  it.each([
    ["Unread", "No unread conversations right now.", "All caught up"],
    ["Direct messages", "No conversations yet.", "Open Contacts to find an existing conversation or message one of your Agents."],
    ["Topics", "No topics yet.", "Topics you join will appear here."],
  ])("an empty %s filter explains itself and offers to clear it", (tab, title, text) => {
    home({ loaded, topics: [], dms: [] });
    expect(screen.queryByRole("button", { name: "Clear filters" })).toBeNull();
    fireEvent.click(within(screen.getByRole("group", { name: "Filter recent discussions" })).getByRole("button", { name: tab }));
    expect(screen.getByText(title, { selector: ".overview-empty-title" })).toBeTruthy();
    expect(within(document.querySelector(".overview-empty") as HTMLElement).getByText(text)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Clear filters" }));
    expect(screen.getByRole("button", { name: "All" }).getAttribute("aria-pressed")).toBe("true");
  });

  it("describes each row: glyph, unread pill, time, excerpt or meta, state chip and repository tag", () => {
    const rooms = [
      topic(1, { name: "Plans", description: "**Bold** `code` [link](https://x.example)", unread: 1500, topicState: "paused", githubLinked: true }),
      topic(2, { name: "Ideas", description: "```\ncode only\n```", visibility: "private", topicType: "social", participantCount: 1234, topicState: "mystery", activity: 0 }),
      dm(3, { name: "", system: true }),
    ];
    const { calls } = home({ loaded, topics: rooms.slice(0, 2), dms: rooms.slice(2) });
    const row = (name: string) => screen.getByText(name, { selector: ".overview-row-title" }).closest("button")!;
    expect(row("Plans").getAttribute("data-unread")).toBe("true");
    // The pill shows "99+"; its name tells the real count.
    expect(within(row("Plans")).getByLabelText("1,500 unread").textContent).toBe("99+");
    expect(within(row("Plans")).getByText("Bold code link", { selector: ".overview-row-excerpt" })).toBeTruthy();
    expect(within(row("Plans")).getByText("Paused").getAttribute("data-state")).toBe("paused");
    expect(within(row("Plans")).getByText("GitHub")).toBeTruthy();
    expect(row("Plans").querySelector("time")!.getAttribute("dateTime")).toBe(new Date(1000).toISOString());
    expect(within(row("Ideas")).getByText("Private · Social · 1234 participants")).toBeTruthy();
    expect(row("Ideas").querySelector(".topic-state-chip, time")).toBeNull();
    expect(row("Ideas").querySelector(".overview-row-glyph")!.getAttribute("aria-hidden")).toBe("true");
    expect(within(row("System messages")).getByText("Official notices")).toBeTruthy();
    fireEvent.click(row("Ideas"));
    expect(calls.select).toHaveBeenCalledWith("topic", rooms[1]!.id);
  });
});

describe("agents panel", () => {
  it("lists five agents, offline first, counts presences and offers the rest in Devices", () => {
    const now = Date.now();
    const devices = [
      agent(1, { name: "Zoe", presence: "online" }),
      agent(2, { name: "Yan", presence: "offline" }),
      agent(3, { name: "Xia", presence: "unknown", device: { name: "", presence: "unknown" } }),
      agent(4, { name: "Wes", presence: "online" }),
      agent(5, { name: "Val", presence: "online" }),
      agent(6, { name: "Uma", presence: "offline" }),
      agent(7, { name: "Tom", presence: "online" }),
      agent(8, { name: "Old", presence: "online", expires: now - 1000 }),
      agent(9, { name: "Rev", presence: "offline", revoked: true }),
    ];
    const { calls } = home({ loaded, devices });
    expect(screen.getByText("4 of 7 authorized Agents report online")).toBeTruthy();
    const names = [...document.querySelectorAll(".overview-agent-name")].map((node) => node.textContent);
    expect(names).toEqual(["Uma", "Yan", "Tom", "Val", "Wes"]);
    const signal = screen.getByRole("group", { name: "Reported Agent status" });
    expect([...signal.querySelectorAll(".overview-signal-num")].map((node) => node.textContent)).toEqual(["4", "2", "1"]);
    fireEvent.click(screen.getByRole("button", { name: /\+2 more in Devices/ }));
    expect(calls.navigate).toHaveBeenCalledWith("devices");
    expect(screen.getByText("Some Agents haven’t reported a status. Open Devices for details.")).toBeTruthy();
    const alert = document.querySelector(".overview-offline-alert") as HTMLElement;
    expect(alert.textContent).toBe("Review offline Agent: Uma");
    fireEvent.click(alert);
    expect(calls.selectDevice).toHaveBeenCalledWith(agent(6).id);
  });

  it("uses the agent's own settings name and says when a device has none", () => {
    const settings = { name: "Helper", introduction: "", newMessages: "topic-policy", replyPolicy: "automatic", lazyLoading: false, contextMessages: 10 } as const;
    home({ loaded, devices: [agent(1, { device: undefined })], settings: { items: new Map([[agent(1).id, settings]]), hidden: [] } });
    expect(screen.getByText("Helper", { selector: ".overview-agent-name" })).toBeTruthy();
    expect(screen.getByText("No linked device")).toBeTruthy();
    expect(document.querySelector(".overview-offline-alert")).toBeNull();
  });

  it("invites to connect an agent when there is none", () => {
    const { calls } = home({ loaded, devices: [agent(1, { revoked: true })] });
    expect(screen.getAllByText("No authorized Agents yet")).toHaveLength(2);
    fireEvent.click(screen.getByRole("button", { name: "View devices" }));
    expect(calls.navigate).toHaveBeenCalledWith("devices");
  });
});

describe("account panel", () => {
  it("shows the account and version, switches the language and signs out", () => {
    const { calls } = home({ loaded, account: { id: "usr_1", name: "Mia Chen" } });
    expect(screen.getByText("Mia Chen", { selector: ".overview-account-name" })).toBeTruthy();
    expect(screen.getByText("1.4.2", { selector: "code" })).toBeTruthy();
    fireEvent.change(screen.getByRole("combobox", { name: "Language" }), { target: { value: "zh-CN" } });
    expect(screen.getByRole("heading", { level: 1, name: "总览" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "退出登录" }));
    expect(calls.logout).toHaveBeenCalledTimes(1);
  });

  it("asks before a sign-out discards unsent drafts: Cancel keeps them, a room goes back to its draft, only the yes discards", async () => {
    const drafts = { [topic(1).id]: { text: "draft one", phase: "ready" as const }, [dm(2).id]: { text: "draft two", phase: "ready" as const } };
    const { store, sent } = signedInStore((request) => (request.op === "logout" ? Promise.resolve(null) : never()), {
      loaded, account: { id: "usr_1", name: "Mia Chen" }, topics: [topic(1)], dms: [dm(2)], drafts,
    });
    renderHome(store);
    const ask = () => fireEvent.click(screen.getByRole("button", { name: "Sign out" }));
    const question = () => screen.queryByRole("dialog", { name: "Sign out?" });

    ask();
    expect(within(question()!).getByText("2 unsent drafts will be discarded.")).toBeTruthy();
    fireEvent.click(within(question()!).getByRole("button", { name: "Cancel" }));
    expect(question()).toBeNull();
    expect(sent.filter((request) => request.op === "logout")).toEqual([]);
    expect(store.get().drafts).toEqual(drafts);

    ask();
    fireEvent.click(within(question()!).getByRole("button", { name: /Topic 1/ }));
    expect(store.get()).toMatchObject({ page: "topics", selected: { topic: topic(1).id }, drafts });

    act(() => store.navigate("home"));
    ask();
    await act(async () => {
      fireEvent.click(within(question()!).getByRole("button", { name: "Discard and sign out" }));
    });
    expect(sent.filter((request) => request.op === "logout")).toEqual([{ op: "logout", revision: "rev-1" }]);
    expect(store.get().drafts).toEqual({});
  });

  it("counts one unsent draft in Chinese too", () => {
    const { calls } = home({ loaded, topics: [topic(1)], drafts: { [topic(1).id]: { text: "草稿", phase: "ready" } } }, "zh-CN");
    fireEvent.click(screen.getByRole("button", { name: "退出登录" }));
    expect(within(screen.getByRole("dialog", { name: "要退出登录吗？" })).getByText("1 条未发送的草稿将被丢弃。")).toBeTruthy();
    expect(calls.logout).not.toHaveBeenCalled();
  });

  it("waits for the account", () => {
    home({ loaded });
    expect(screen.getByText("Checking your account…")).toBeTruthy();
  });
});

describe("model banner and cell", () => {
  const modelCell = () => document.querySelector('[data-cell="model"]') as HTMLElement;
  const tone = () => modelCell().querySelector(".overview-summary-dot")!.getAttribute("data-tone");

  it.each([
    ["no provider", report({ provider: null, status: "missing" })],
    ["a provider without a model", report({ provider: { ...provider, model: null }, status: "unverified" })],
    ["the status model_missing", report({ status: "model_missing" })],
  ])("asks for set-up with %s", (_name, value) => {
    home({ loaded, localModel: { report: value } });
    expect(screen.getByRole("status", { name: "" }).textContent).toContain("No model configured yet");
    expect(modelCell().getAttribute("data-attention")).toBe("true");
    expect(tone()).toBe("attention");
  });

  it.each([
    ["connected", "success", "Last request succeeded"],
    ["unverified", "neutral", "Not tested"],
    ["rejected", "attention", "Provider rejected the last request"],
  ] as const)("shows a %s model with its vendor mark", (status, expected, line) => {
    home({ loaded, localModel: { report: report({ status }) } });
    expect(document.querySelector(".overview-model-setup")).toBeNull();
    expect(tone()).toBe(expected);
    expect(within(modelCell()).getByText("claude-haiku").getAttribute("title")).toBe("claude-haiku");
    expect(within(modelCell()).getByText(line)).toBeTruthy();
    expect(modelCell().querySelector("svg.provider-logo")!.getAttribute("data-provider")).toBe("claude");
  });

  it("shows the chip placeholder for an unknown model on an unknown host", () => {
    home({ loaded, localModel: { report: report({ provider: { ...provider, model: "house-model" } }) } });
    expect(modelCell().querySelector(".provider-logo")).toBeNull();
    expect(modelCell().querySelector(".overview-model-placeholder svg")).toBeTruthy();
  });

  it("asks for a refresh after a failure that needs a fresh read", () => {
    home({ loaded, localModel: { report: report(), notice: "localModelSaveUnconfirmed" } });
    expect(within(modelCell()).getByText("Refresh needed")).toBeTruthy();
    expect(tone()).toBe("attention");
  });

  it("reads the report when there is none, and shows the store's notice meanwhile", () => {
    const { calls, store } = home({ loaded, localModel: { notice: "localModelLoadFailed" } });
    expect(calls.localModel).toHaveBeenCalledWith({ op: "local_model" });
    expect(within(modelCell()).getByText("—")).toBeTruthy();
    expect(within(modelCell()).getByText(/Couldn’t read local model settings/)).toBeTruthy();
    expect(tone()).toBe("neutral");
    expect(document.querySelector(".overview-model-setup")).toBeNull();
    act(() => store.set({ localModel: { report: report() } }));
    act(() => store.set({ localModel: {} }));
    expect(calls.localModel).toHaveBeenCalledTimes(2);
    expect(within(modelCell()).getByText("Reading local model settings…")).toBeTruthy();
  });

  it("opens the model dialog, which stays open while a model operation is pending", () => {
    const { store } = home({ loaded });
    fireEvent.click(modelCell());
    expect(document.activeElement).toBe(modelCell());
    const dialog = screen.getByRole("dialog", { name: "Model configuration" });
    expect(within(dialog).getByText(/Set the default model and provider/)).toBeTruthy();
    act(() => store.set({ localModel: { report: report(), pending: "check_local_model" } }));
    fireEvent.click(within(dialog).getByRole("button", { name: "Close dialog" }));
    fireEvent.keyDown(dialog, { key: "Escape" });
    expect(screen.getByRole("dialog", { name: "Model configuration" })).toBeTruthy();
    act(() => store.set({ localModel: { report: report() } }));
    fireEvent.click(within(dialog).getByRole("button", { name: "Close dialog" }));
    expect(screen.queryByText(/Set the default model and provider/)).toBeNull();
  });

  it("opens the dialog from the banner", () => {
    home({ loaded, localModel: { report: report({ provider: null, status: "missing" }) } });
    fireEvent.click(screen.getByRole("button", { name: "Configure a model" }));
    expect(screen.getByRole("dialog", { name: "Model configuration" })).toBeTruthy();
  });
});
