import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Preparation } from "../model/records";
import { KEPT_HISTORY_ROOMS } from "./conversationHistory";
import { AGENT_DM, PERSON_DM, TOPIC, historyAnswer, id, signedIn } from "./conversationFixture";

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_000_000);
});
afterEach(() => {
  vi.useRealTimers();
});

function historyReads(sent: readonly { op: string; snapshot?: boolean }[]): Array<boolean | undefined> {
  return sent.filter((request) => request.op === "history").map((request) => request.snapshot);
}

describe("loadHistory: which reads each mode sends", () => {
  it("opening a topic reads the snapshot, then online, and stores both pages", async () => {
    const { store, desktop } = signedIn();
    desktop.answer("history", historyAnswer(TOPIC, [1, 2])).answer("history", historyAnswer(TOPIC, [1, 2, 3]));
    expect(await store.loadHistory(TOPIC, "open")).toBe(true);
    expect(desktop.ops("history")).toEqual([
      { op: "history", kind: "topic", id: TOPIC.id, snapshot: true, revision: "rev1" },
      { op: "history", kind: "topic", id: TOPIC.id, snapshot: false, revision: "rev1" },
    ]);
    expect(store.get().histories[TOPIC.id]?.rows.map((row) => row.sequence)).toEqual([1, 2, 3]);
    expect(store.requests.has(TOPIC.id)).toBe(false);
  });

  it("a background read within 30 seconds of opening reads only the snapshot; one at 30 seconds reads online too", async () => {
    const { store, desktop } = signedIn();
    desktop.answer("history", historyAnswer(TOPIC, [1])).answer("history", historyAnswer(TOPIC, [1]));
    await store.loadHistory(TOPIC, "open");
    vi.setSystemTime(1_000_000 + 29_999);
    desktop.answer("history", historyAnswer(TOPIC, [1]));
    await store.loadHistory(TOPIC, "background");
    vi.setSystemTime(1_000_000 + 30_000);
    desktop.answer("history", historyAnswer(TOPIC, [1])).answer("history", historyAnswer(TOPIC, [1]));
    await store.loadHistory(TOPIC, "background");
    expect(historyReads(desktop.sent)).toEqual([true, false, true, true, false]);
  });

  it("opening a topic again reads online again, even within 30 seconds", async () => {
    const { store, desktop } = signedIn();
    for (let index = 0; index < 4; index += 1) desktop.answer("history", historyAnswer(TOPIC, [1]));
    await store.loadHistory(TOPIC, "open");
    vi.setSystemTime(1_000_000 + 1_000);
    await store.loadHistory(TOPIC, "open");
    expect(historyReads(desktop.sent)).toEqual([true, false, true, false]);
    expect(store.timeouts.get(TOPIC.id)).toBe(1_000_000 + 1_000 + 30_000);
  });

  it("a first background read of a topic reads online; a direct conversation never outside a check", async () => {
    const { store, desktop } = signedIn();
    desktop.answer("history", historyAnswer(TOPIC, [1])).answer("history", historyAnswer(TOPIC, [1]));
    await store.loadHistory(TOPIC, "background");
    desktop.answer("history", historyAnswer(AGENT_DM, [1])).answer("history", historyAnswer(AGENT_DM, [1]));
    await store.loadHistory(AGENT_DM, "open");
    await store.loadHistory(AGENT_DM, "background");
    expect(historyReads(desktop.sent)).toEqual([true, false, true, true]);
  });

  it("opening a topic whose snapshot failed still reads online, but answers the snapshot's failure", async () => {
    const { store, desktop } = signedIn();
    desktop.fail("history", { status: 503, code: "daemon_unavailable" }).answer("history", historyAnswer(TOPIC, [1, 2]));
    expect(await store.loadHistory(TOPIC, "open")).toBe(false);
    expect(historyReads(desktop.sent)).toEqual([true, false]);
    expect(store.get().histories[TOPIC.id]?.rows).toHaveLength(2);
  });

  it("a check reads online once", async () => {
    const { store, desktop } = signedIn();
    desktop.answer("history", historyAnswer(TOPIC, [1]));
    expect(await store.loadHistory(TOPIC)).toBe(true);
    expect(historyReads(desktop.sent)).toEqual([false]);
  });

  it("reads online after a cache miss", async () => {
    const { store, desktop } = signedIn();
    desktop.fail("history", { status: 404, code: "cache_miss" }).answer("history", historyAnswer(AGENT_DM, [4]));
    expect(await store.loadHistory(AGENT_DM, "open")).toBe(true);
    expect(historyReads(desktop.sent)).toEqual([true, false]);
  });

  it("sends nothing without a session or for a room that is not listed", async () => {
    const { store, desktop } = signedIn({ dms: [AGENT_DM] });
    expect(await store.loadHistory(PERSON_DM, "open")).toBe(false);
    store.changeSession(undefined, "1.0");
    expect(await store.loadHistory(AGENT_DM, "open")).toBe(false);
    expect(desktop.sent).toEqual([]);
  });
});

describe("loadHistory keeps what did not change", () => {
  it("a read of the same page keeps the stored page; a page with a new row keeps the rows before it", async () => {
    const { store, desktop } = signedIn();
    desktop.answer("history", historyAnswer(AGENT_DM, [1, 2]));
    await store.loadHistory(AGENT_DM, "open");
    const stored = store.get().histories[AGENT_DM.id];
    desktop.answer("history", historyAnswer(AGENT_DM, [1, 2]));
    await store.loadHistory(AGENT_DM, "background");
    expect(store.get().histories[AGENT_DM.id]).toBe(stored);
    desktop.answer("history", historyAnswer(AGENT_DM, [1, 2, 3]));
    await store.loadHistory(AGENT_DM, "background");
    const rows = store.get().histories[AGENT_DM.id]?.rows ?? [];
    expect(rows.map((row) => row.sequence)).toEqual([1, 2, 3]);
    expect(rows.slice(0, 2)).toEqual(stored?.rows);
    rows.slice(0, 2).forEach((row, index) => expect(row).toBe(stored?.rows[index]));
  });
});

describe("loadHistory: histories of rooms read long ago", () => {
  it("a read page is stored last, and the rooms read longest ago leave beyond the budget", async () => {
    const { store, desktop } = signedIn();
    const earlier = Object.fromEntries(
      Array.from({ length: KEPT_HISTORY_ROOMS }, (_, index) => [id("conv", 100 + index), { rows: [], revision: 0 }]),
    );
    store.set({ histories: earlier, selected: {} });
    desktop.answer("history", historyAnswer(AGENT_DM, [1]));
    await store.loadHistory(AGENT_DM, "open");
    desktop.answer("history", historyAnswer(PERSON_DM, [1]));
    await store.loadHistory(PERSON_DM, "open");
    const kept = Object.keys(store.get().histories);
    expect(kept.slice(-2)).toEqual([AGENT_DM.id, PERSON_DM.id]);
    expect(kept).not.toContain(id("conv", 100));
    expect(kept).toHaveLength(KEPT_HISTORY_ROOMS + 1);
  });
});

describe("loadHistory: one read per room at a time", () => {
  it("a second open while one is in flight sends nothing and answers false", async () => {
    const { store, desktop } = signedIn();
    const held = desktop.hold("history");
    const first = store.loadHistory(AGENT_DM, "open");
    expect(await store.loadHistory(AGENT_DM, "open")).toBe(false);
    expect(await store.loadHistory(AGENT_DM, "background")).toBe(false);
    (await held).resolve(historyAnswer(AGENT_DM, [1]));
    expect(await first).toBe(true);
    expect(desktop.ops("history")).toHaveLength(1);
  });

  it("a check overrides the read in flight, whose answer is then ignored", async () => {
    const { store, desktop } = signedIn();
    const early = desktop.hold("history");
    const late = desktop.hold("history");
    const open = store.loadHistory(AGENT_DM, "open");
    const check = store.loadHistory(AGENT_DM, "check");
    (await late).resolve(historyAnswer(AGENT_DM, [1, 2]));
    expect(await check).toBe(true);
    (await early).resolve(historyAnswer(AGENT_DM, [1, 2, 3]));
    expect(await open).toBe(false);
    expect(store.get().histories[AGENT_DM.id]?.rows).toHaveLength(2);
    expect(store.requests.has(AGENT_DM.id)).toBe(false);
  });
});

describe("loadHistory: which pages are kept", () => {
  it.each([
    ["an older revision than the listed room", { listed: 2, stored: undefined, read: 1, rows: [1, 2, 3], mode: "open" as const }, false, undefined],
    ["an older revision than the stored page", { listed: 1, stored: 3, read: 2, rows: [1, 2, 3], mode: "open" as const }, false, [1]],
    ["a snapshot of the stored revision that ends earlier", { listed: 1, stored: 1, read: 1, rows: [], mode: "open" as const }, true, [1]],
    ["a check of the stored revision that ends earlier", { listed: 1, stored: 1, read: 1, rows: [], mode: "check" as const }, false, [1]],
    ["a newer revision with fewer rows", { listed: 1, stored: 1, read: 2, rows: [], mode: "check" as const }, true, []],
  ])("%s", async (_, { listed, stored, read, rows, mode }, result, kept) => {
    const room = { ...AGENT_DM, revision: listed };
    const { store, desktop } = signedIn({ dms: [room] });
    if (stored !== undefined) {
      desktop.answer("history", historyAnswer(room, [1], stored));
      await store.loadHistory(room, "check");
    }
    desktop.answer("history", historyAnswer(room, rows, read));
    expect(await store.loadHistory(room, mode)).toBe(result);
    expect(store.get().histories[room.id]?.rows.map((row) => row.sequence)).toEqual(kept);
  });

  it("a first page beyond the listed revision drops the room's preparations only", async () => {
    const mine: Preparation = { kind: "dm", conversation: AGENT_DM.conversation, message: id("msg", 1), agent: id("agtc", 3), name: "Helper", expires: 2e12 };
    const other: Preparation = { ...mine, conversation: PERSON_DM.conversation };
    const { store, desktop } = signedIn();
    store.set({ preparations: [mine, other] });
    desktop.answer("history", historyAnswer(AGENT_DM, [1], 5));
    await store.loadHistory(AGENT_DM, "open");
    expect(store.get().preparations).toEqual([other]);
  });

  it("keeps the stored agent presence when the new page carries none", async () => {
    const { store, desktop } = signedIn();
    desktop.answer("history", { ...historyAnswer(TOPIC, [1]), agent_presence: { [id("agtc", 3)]: "online" } });
    await store.loadHistory(TOPIC, "check");
    desktop.answer("history", historyAnswer(TOPIC, [1, 2]));
    await store.loadHistory(TOPIC, "check");
    expect(store.get().histories[TOPIC.id]?.presence?.get(id("agtc", 3))).toBe("online");
  });

  it("an answer that does not read is a failure and keeps the stored page", async () => {
    const { store, desktop } = signedIn();
    desktop.answer("history", historyAnswer(AGENT_DM, [1]));
    await store.loadHistory(AGENT_DM, "check");
    const before = store.get();
    desktop.answer("history", { items: [{ conversation_id: id("conv", 99) }] });
    expect(await store.loadHistory(AGENT_DM, "check")).toBe(false);
    expect(store.get()).toBe(before);
  });
});

describe("loadHistory: answers that arrive too late change nothing", () => {
  it.each([
    ["the session changed", (store: ReturnType<typeof signedIn>["store"]) => store.changeSession("rev1", "1.0")],
    ["the person left the room", (store: ReturnType<typeof signedIn>["store"]) => store.set({ dms: [PERSON_DM] })],
    [
      "the room was re-joined with another membership",
      (store: ReturnType<typeof signedIn>["store"]) => store.set({ dms: [{ ...AGENT_DM, membershipSince: "2025-01-01T00:00:00Z" }, PERSON_DM] }),
    ],
    ["the listed revision rose", (store: ReturnType<typeof signedIn>["store"]) => store.set({ dms: [{ ...AGENT_DM, revision: 3 }, PERSON_DM] })],
  ])("%s", async (_, change) => {
    const { store, desktop } = signedIn();
    const held = desktop.hold("history");
    const read = store.loadHistory(AGENT_DM, "open");
    await held;
    change(store);
    const before = store.get();
    (await held).resolve(historyAnswer(AGENT_DM, [1]));
    expect(await read).toBe(false);
    expect(store.get()).toBe(before);
  });

  it("a denial removes the room, but only while the read counts", async () => {
    const { store, desktop } = signedIn();
    const deny = vi.spyOn(store, "denyRoom").mockImplementation(() => undefined);
    desktop.fail("history", { status: 404, code: "not_found" });
    expect(await store.loadHistory(AGENT_DM, "open")).toBe(false);
    expect(deny).toHaveBeenCalledWith(AGENT_DM);

    deny.mockClear();
    const held = desktop.hold("history");
    const read = store.loadHistory(AGENT_DM, "open");
    await held;
    store.changeSession("rev1", "1.0");
    (await held).reject({ status: 403, code: "forbidden" });
    expect(await read).toBe(false);
    expect(deny).not.toHaveBeenCalled();
  });

  it("a failure that is no denial removes nothing", async () => {
    const { store, desktop } = signedIn();
    const deny = vi.spyOn(store, "denyRoom");
    desktop.fail("history", { status: 404, code: "agent_not_managed" });
    expect(await store.loadHistory(AGENT_DM, "open")).toBe(false);
    expect(deny).not.toHaveBeenCalled();
  });
});

describe("checkTopicPosting", () => {
  it("re-reads the topic list online and tells whether the topic stands", async () => {
    const { store } = signedIn();
    const loadRooms = vi.spyOn(store, "loadRooms").mockImplementation(async () => {
      store.set({ topics: [{ ...TOPIC, canSend: false }] });
      return true;
    });
    expect(await store.checkTopicPosting(TOPIC)).toBe(true);
    expect(loadRooms).toHaveBeenCalledWith(store.scope, "topic", false, TOPIC);
    expect(store.authorized(TOPIC)?.canSend).toBe(false);
  });

  it.each<[string, (() => Promise<boolean>) | undefined]>([
    ["the list no longer holds it", async () => false],
    ["the session changed meanwhile", undefined],
  ])("false when %s", async (_, answer) => {
    const { store } = signedIn();
    vi.spyOn(store, "loadRooms").mockImplementation(
      answer ??
        (async () => {
          store.changeSession("rev1", "1.0");
          return true;
        }),
    );
    expect(await store.checkTopicPosting(TOPIC)).toBe(false);
  });

  it("reads nothing for a direct conversation or a room that is not listed", async () => {
    const { store } = signedIn({ topics: [] });
    const loadRooms = vi.spyOn(store, "loadRooms");
    expect(await store.checkTopicPosting(AGENT_DM)).toBe(false);
    expect(await store.checkTopicPosting(TOPIC)).toBe(false);
    expect(loadRooms).not.toHaveBeenCalled();
  });
});

describe("findMentions", () => {
  function candidate(n: number): Record<string, unknown> {
    return { type: n % 2 === 0 ? "human" : "agent", id: id(n % 2 === 0 ? "usr" : "agtc", n), name: `Person ${n}` };
  }

  it("answers at most 8 candidates in answer order, leaving out ones that do not read", async () => {
    const { store, desktop } = signedIn();
    desktop.answer("mentions", [{ type: "robot", id: "x", name: "?" }, ...Array.from({ length: 10 }, (_, n) => candidate(n + 1))]);
    const found = await store.findMentions(TOPIC, "pe");
    expect(found.map((item) => item.name)).toEqual([1, 2, 3, 4, 5, 6, 7, 8].map((n) => `Person ${n}`));
    expect(desktop.sent).toEqual([{ op: "mentions", id: TOPIC.id, query: "pe", revision: "rev1" }]);
  });

  it.each([
    ["a direct conversation", AGENT_DM, [TOPIC]],
    ["a topic that takes no messages", TOPIC, [{ ...TOPIC, canSend: false }]],
    ["a topic that is not listed", TOPIC, []],
  ])("answers nothing and sends nothing for %s", async (_, room, topics) => {
    const { store, desktop } = signedIn({ topics });
    expect(await store.findMentions(room, "a")).toEqual([]);
    expect(desktop.sent).toEqual([]);
  });

  it("never fails: a failure answers nothing, and a denial removes the topic", async () => {
    const { store, desktop } = signedIn();
    const denial = vi.spyOn(store, "handleTopicDenial");
    desktop.fail("mentions", { status: 403, code: "forbidden" }).answer("mentions", { not: "a list" });
    expect(await store.findMentions(TOPIC, "a")).toEqual([]);
    expect(denial).toHaveBeenCalledWith(store.scope, TOPIC, { status: 403, code: "forbidden" });
    expect(await store.findMentions(TOPIC, "a")).toEqual([]);
  });

  it("answers nothing when the room was cleared meanwhile", async () => {
    const { store, desktop } = signedIn();
    const held = desktop.hold("mentions");
    const lookup = store.findMentions(TOPIC, "a");
    await held;
    store.roomEpochs.set(TOPIC.id, {});
    (await held).resolve([candidate(1)]);
    expect(await lookup).toEqual([]);
  });
});

describe("refreshPreparations", () => {
  const record = {
    message_id: id("msg", 1),
    agent_id: id("agtc", 3),
    agent_name: "Helper",
    expires_at: "2030-01-01T00:00:00Z",
  };

  function showing(room: typeof TOPIC) {
    const fixture = signedIn();
    fixture.store.set({ page: room.kind === "topic" ? "topics" : "dms", selected: { [room.kind]: room.id } });
    return fixture;
  }

  it("reads the open room's preparations online and shows them", async () => {
    const { store, desktop } = showing(AGENT_DM);
    desktop.answer("preparations", [record]);
    await store.refreshPreparations(AGENT_DM);
    expect(desktop.sent).toEqual([{ op: "preparations", id: AGENT_DM.conversation, snapshot: false, revision: "rev1" }]);
    expect(store.get().preparations).toEqual([
      { kind: "dm", conversation: AGENT_DM.conversation, message: record.message_id, agent: record.agent_id, name: "Helper", expires: Date.parse(record.expires_at) },
    ]);
  });

  it.each([
    ["a room that is not shown", AGENT_DM, () => PERSON_DM],
    ["the system room", { ...AGENT_DM, system: true }, (room: typeof TOPIC) => room],
    ["a topic that is not open", { ...TOPIC, topicState: "closed" }, (room: typeof TOPIC) => room],
  ])("reads nothing for %s", async (_, listed, asked) => {
    const { store, desktop } = signedIn({ topics: [listed.kind === "topic" ? listed : TOPIC], dms: [listed.kind === "dm" ? listed : AGENT_DM, PERSON_DM] });
    store.set({ page: listed.kind === "topic" ? "topics" : "dms", selected: { [listed.kind]: listed.id } });
    await store.refreshPreparations(asked(listed));
    expect(desktop.sent).toEqual([]);
  });

  it("shows nothing when the selection changed meanwhile", async () => {
    const { store, desktop } = showing(AGENT_DM);
    const held = desktop.hold("preparations");
    const refresh = store.refreshPreparations(AGENT_DM);
    await held;
    store.selection = {};
    const before = store.get();
    (await held).resolve([record]);
    await refresh;
    expect(store.get()).toBe(before);
  });

  it.each([
    ["a gone error empties them", { status: 410, code: "gone" }, []],
    ["another failure keeps them", { status: 503, code: "daemon_unavailable" }, "kept"],
  ])("%s", async (_, error, expected) => {
    const { store, desktop } = showing(AGENT_DM);
    desktop.answer("preparations", [record]).fail("preparations", error);
    await store.refreshPreparations(AGENT_DM);
    const shown = store.get().preparations;
    await store.refreshPreparations(AGENT_DM);
    expect(store.get().preparations).toEqual(expected === "kept" ? shown : expected);
  });

  it("a denial removes a direct conversation; a topic goes through the topic denial", async () => {
    const dm = showing(AGENT_DM);
    const deny = vi.spyOn(dm.store, "denyRoom");
    dm.desktop.fail("preparations", { status: 404, code: "not_found" });
    await dm.store.refreshPreparations(AGENT_DM);
    expect(deny).toHaveBeenCalledWith(AGENT_DM);

    const topic = showing(TOPIC);
    const topicDenial = vi.spyOn(topic.store, "handleTopicDenial").mockReturnValue(true);
    const topicDeny = vi.spyOn(topic.store, "denyRoom");
    topic.desktop.fail("preparations", { status: 403, code: "forbidden" });
    await topic.store.refreshPreparations(TOPIC);
    expect(topicDenial).toHaveBeenCalledWith(topic.store.scope, TOPIC, { status: 403, code: "forbidden" });
    expect(topicDeny).not.toHaveBeenCalled();
  });
});

describe("markRead", () => {
  async function withHistory(room = TOPIC, sequences = [1, 2, 3, 4]) {
    const fixture = signedIn();
    fixture.desktop.answer("history", historyAnswer(room, sequences));
    await fixture.store.loadHistory(room, "check");
    return fixture;
  }

  it.each([
    ["not above the read mark", 2],
    ["not a loaded row", 9],
  ])("sends nothing for a sequence %s", async (_, sequence) => {
    const { store, desktop } = await withHistory();
    const sent = desktop.sent.length;
    expect(await store.markRead(TOPIC, sequence)).toBe(false);
    expect(desktop.sent).toHaveLength(sent);
  });

  it("marking through the last row raises the read mark, clears unread and refreshes", async () => {
    const { store, desktop } = await withHistory();
    desktop.answer("read", null);
    expect(await store.markRead(TOPIC, 4)).toBe(true);
    expect(desktop.ops("read")).toEqual([{ op: "read", id: TOPIC.conversation, sequence: 4, revision: "rev1" }]);
    expect(store.getRoom("topic", TOPIC.id)).toMatchObject({ readThrough: 4, unread: 0 });
    expect(store.refresh).toHaveBeenCalledWith();
  });

  it("keeps unread when the mark stops before the last row, or the count grew meanwhile", async () => {
    const { store, desktop } = await withHistory();
    desktop.answer("read", null);
    expect(await store.markRead(TOPIC, 3)).toBe(true);
    expect(store.getRoom("topic", TOPIC.id)).toMatchObject({ readThrough: 3, unread: 1 });

    const held = desktop.hold("read");
    const mark = store.markRead(TOPIC, 4);
    await held;
    store.set({ topics: [{ ...store.getRoom("topic", TOPIC.id)!, unread: 2 }] });
    (await held).resolve(null);
    expect(await mark).toBe(true);
    expect(store.getRoom("topic", TOPIC.id)).toMatchObject({ readThrough: 4, unread: 2 });
  });

  it("a failure, or a room cleared meanwhile, answers false and changes nothing", async () => {
    const { store, desktop } = await withHistory();
    desktop.fail("read", { status: 404, code: "not_found" });
    const deny = vi.spyOn(store, "denyRoom");
    const before = store.get();
    expect(await store.markRead(TOPIC, 4)).toBe(false);
    expect(store.get()).toBe(before);
    expect(deny).not.toHaveBeenCalled();

    const held = desktop.hold("read");
    const mark = store.markRead(TOPIC, 4);
    await held;
    store.roomEpochs.set(TOPIC.id, {});
    (await held).resolve(null);
    expect(await mark).toBe(false);
    expect(store.get()).toBe(before);
  });
});

describe("openAgentDM", () => {
  const connection = { id: id("agtc", 7), name: "Builder", description: "", presence: "online" as const, revoked: false, hidden: false };
  const started = {
    id: id("conv", 70),
    other_display_name: "Builder",
    other_agent_id: connection.id,
    can_send: true,
    membership_since: "2024-05-01T00:00:00Z",
  };

  it("only selects a conversation that is listed", async () => {
    const { store, desktop } = signedIn();
    const select = vi.spyOn(store, "select").mockImplementation(() => undefined);
    expect(await store.openAgentDM(AGENT_DM.agent!)).toBe(true);
    expect(select).toHaveBeenCalledWith("dm", AGENT_DM.id);
    expect(desktop.sent).toEqual([]);
  });

  it.each([
    ["expired", { expires: 1_000_000 - 1 }],
    ["revoked", { expires: 2e12, revoked: true }],
    ["not listed", undefined],
  ])("answers false without sending for an agent whose grant is %s", async (_, grant) => {
    const { store, desktop } = signedIn();
    if (grant !== undefined) store.set({ devices: [{ ...connection, ...grant }] });
    expect(await store.openAgentDM(connection.id)).toBe(false);
    expect(desktop.sent).toEqual([]);
  });

  it("starts the conversation, lifts its denial, lists it first and opens it", async () => {
    const { store, desktop } = signedIn();
    store.roomsRequireOnline = false;
    store.set({ devices: [{ ...connection, expires: 2e12 }], denied: new Set([started.id]) });
    const select = vi.spyOn(store, "select").mockImplementation(() => undefined);
    const dmsToken = store.catalogs.dms;
    desktop.answer("start_dm", started);
    expect(await store.openAgentDM(connection.id)).toBe(true);
    expect(desktop.sent).toEqual([{ op: "start_dm", agent_id: connection.id, revision: "rev1" }]);
    expect(store.get().dms.map((room) => room.id)).toEqual([started.id, AGENT_DM.id, PERSON_DM.id]);
    expect(store.get().denied.has(started.id)).toBe(false);
    expect(store.catalogs.dms).not.toBe(dmsToken);
    expect(select).toHaveBeenCalledWith("dm", started.id);
  });

  it("lists it but does not open it when the person went elsewhere meanwhile", async () => {
    const { store, desktop } = signedIn();
    store.set({ devices: [{ ...connection, expires: 2e12 }] });
    const select = vi.spyOn(store, "select");
    const held = desktop.hold("start_dm");
    const opening = store.openAgentDM(connection.id);
    await held;
    store.selection = {};
    (await held).resolve(started);
    expect(await opening).toBe(true);
    expect(store.get().dms[0]?.id).toBe(started.id);
    expect(select).not.toHaveBeenCalled();
  });

  it.each([
    ["another agent's conversation", { ...started, other_agent_id: id("agtc", 8) }],
    ["the system room", { ...started, is_system: true }],
    ["an answer that is no room", { id: "nope" }],
  ])("answers false for %s", async (_, answer) => {
    const { store, desktop } = signedIn();
    store.set({ devices: [{ ...connection, expires: 2e12 }] });
    desktop.answer("start_dm", answer);
    const before = store.get();
    expect(await store.openAgentDM(connection.id)).toBe(false);
    expect(store.get()).toBe(before);
  });

  it("answers false when the list was replaced meanwhile", async () => {
    const { store, desktop } = signedIn();
    store.set({ devices: [{ ...connection, expires: 2e12 }] });
    const held = desktop.hold("start_dm");
    const opening = store.openAgentDM(connection.id);
    await held;
    store.catalogs.dms = {};
    const before = store.get();
    (await held).resolve(started);
    expect(await opening).toBe(false);
    expect(store.get()).toBe(before);
  });
});
