import { describe, expect, it } from "vitest";
import { denialKey } from "./denials";
import { DesktopStore } from "./desktopStore";
import {
  agentRecord,
  dmRecord,
  err,
  inboxAnswer,
  makeId,
  MemoryStorage,
  ok,
  REVISION,
  ScriptedDesktop,
  settle,
  signedInDesktop,
  signedInStore,
  topicRecord,
} from "./testSupport";

const list = (...items: unknown[]) => ok({ items, has_more: false });
const topicId = (n: number) => makeId("topic", n);
const convId = (n: number) => makeId("conv", n);
const ids = (store: DesktopStore, key: "topics" | "dms") => store.get()[key].map((room) => room.id);
const snapshotOf = (desktop: ScriptedDesktop, op: string) => {
  const request = desktop.last(op);
  return request !== undefined && "snapshot" in request ? request.snapshot : undefined;
};

function storageWith(denied: unknown): MemoryStorage {
  const storage = new MemoryStorage();
  storage.items.set(denialKey(REVISION), typeof denied === "string" ? denied : JSON.stringify(denied));
  return storage;
}

describe("denial storage", () => {
  it.each([
    ["a valid stored set", [topicRecord(1).id], true, [topicId(1)]],
    ["an empty stored set", [], true, []],
    ["nothing stored", undefined, false, []],
    ["an element that is no room id", [topicId(1), "usr_1"], false, []],
    ["a value that is no array", '{"a":1}', false, []],
    ["text that is no JSON", "[topic_", false, []],
  ])("%s", async (_name, stored, trusted, denied) => {
    const storage = stored === undefined ? new MemoryStorage() : storageWith(stored);
    const desktop = signedInDesktop().hold("sync");
    const store = new DesktopStore(desktop.ipc, storage);
    void store.refresh();
    await settle();
    expect([...store.get().denied]).toEqual(denied);
    expect(store.roomsRequireOnline).toBe(!trusted);
    // Untrusted: the first lists are read online.
    expect(snapshotOf(desktop, "topics")).toBe(trusted);
  });

  it("reads online and keeps the set in memory when the storage throws, until a sync rewrites it", async () => {
    const storage = storageWith([topicId(9)]);
    storage.failing = true;
    const desktop = signedInDesktop().on("sync", err(503, "daemon_unavailable"));
    const store = await signedInStore(desktop, storage);
    expect(store.roomsRequireOnline).toBe(true);
    expect(snapshotOf(desktop, "dms")).toBe(false);
    storage.failing = false;
    desktop.on("sync", ok({ synced_at: "2025-01-01T00:00:00Z" }));
    await store.refresh();
    expect(store.roomsRequireOnline).toBe(false);
    expect(storage.items.get(denialKey(REVISION))).toBe("[]");
    expect(snapshotOf(desktop, "dms")).toBe(true);
  });

  it("marks the set untrusted and removes the key when a write fails", async () => {
    const storage = storageWith([]);
    const desktop = signedInDesktop().on("topics", list(topicRecord(1)));
    const store = await signedInStore(desktop, storage);
    storage.failing = true;
    store.denyRoom(store.get().topics[0]!);
    expect(store.roomsRequireOnline).toBe(true);
    expect(store.get().denied.has(topicId(1))).toBe(true);
  });
});

describe("room lists", () => {
  it("skips denied rooms in a snapshot read and lifts the denial on an online read that holds them", async () => {
    const storage = storageWith([topicId(1)]);
    const desktop = signedInDesktop().on("topics", list(topicRecord(1), topicRecord(2)));
    const store = await signedInStore(desktop, storage);
    expect(ids(store, "topics")).toEqual([topicId(2)]);
    // An explicit refresh reads online only the list whose kind has a denied id.
    await store.refresh(true);
    expect(snapshotOf(desktop, "dms")).toBe(true);
    expect(ids(store, "topics")).toEqual([topicId(1), topicId(2)]);
    expect(storage.items.get(denialKey(REVISION))).toBe("[]");
  });

  it.each([
    ["has_more true keeps a missing room", true, [topicId(2), topicId(1)]],
    ["has_more false removes it", false, [topicId(2)]],
  ])("%s", async (_name, more, expected) => {
    const desktop = signedInDesktop().on("topics", list(topicRecord(1)));
    const store = await signedInStore(desktop, storageWith([]));
    desktop.on("topics", ok({ items: [topicRecord(2)], has_more: more }));
    await store.refresh();
    expect(ids(store, "topics")).toEqual(expected);
  });

  it("ignores a room whose membership is older than the one remembered", async () => {
    const joined = { other_agent_id: makeId("agtc", 1), membership_since: "2025-02-01T00:00:00Z" };
    const desktop = signedInDesktop().on("dms", list(dmRecord(1, joined)));
    const store = await signedInStore(desktop, storageWith([]));
    desktop.on("dms", list(dmRecord(1, { ...joined, membership_since: "2025-01-01T00:00:00Z", other_display_name: "Old" })));
    await store.refresh();
    expect(store.get().dms.map((room) => [room.id, room.name])).toEqual([[convId(1), "Person 1"]]);
    desktop.on("dms", list());
    await store.refresh();
    expect(ids(store, "dms")).toEqual([]);
  });

  it("treats a room re-joined with a newer membership as a new room", async () => {
    const joined = { other_agent_id: makeId("agtc", 1), membership_since: "2025-01-01T00:00:00Z" };
    const desktop = signedInDesktop().on("dms", list(dmRecord(1, joined)));
    const store = await signedInStore(desktop, storageWith([]));
    const room = store.get().dms[0]!;
    store.set({ histories: { [room.id]: { rows: [], revision: 0 } }, drafts: { [room.id]: { text: "hi", phase: "uncertain" } } });
    const epoch = store.roomEpochs.get(room.id);
    desktop.on("dms", list(dmRecord(1, { ...joined, membership_since: "2025-03-01T00:00:00Z" })));
    await store.refresh();
    expect(store.get().histories[room.id]).toBeUndefined();
    // The text is the person's own: it stays, editable, and says that it was not sent in this membership.
    expect(store.get().drafts[room.id]).toEqual({ text: "hi", phase: "ready", error: "rejoinedNotSent" });
    expect(store.roomEpochs.get(room.id)).not.toBe(epoch);
    expect(store.authorized(room)).toBeUndefined();
    expect(store.authorized(store.get().dms[0]!)).toBe(store.get().dms[0]);
  });

  const attempt = { op: "publish_topic", id: topicId(1), text: "x", key: "0".repeat(32), visibility: "public" } as const;
  it.each([
    ["ready", undefined, "ready"],
    ["blocked", undefined, "blocked"],
    ["sending", attempt, "uncertain"],
    // Nothing left yet (the send's own posting check saw the higher revision): the draft says it was not sent.
    ["sending", undefined, "ready"],
    ["checked", attempt, "uncertain"],
    ["confirm", attempt, "uncertain"],
  ] as const)("a higher revision clears the room but keeps a %s draft (attempt %o) as %s", async (phase, recorded, after) => {
    const desktop = signedInDesktop().on("topics", list(topicRecord(1)));
    const store = await signedInStore(desktop, storageWith([]));
    const id = topicId(1);
    store.set({
      histories: { [id]: { rows: [], revision: 0 } },
      drafts: { [id]: recorded === undefined ? { text: "x", phase } : { text: "x", phase, attempt: recorded } },
      topicViews: { [id]: {} },
      preparations: [{ kind: "topic", conversation: makeId("conv", 1001), message: makeId("msg", 1), agent: makeId("agtc", 1), name: "A", expires: 1 }],
    });
    desktop.on("topics", list(topicRecord(1, { message_deletion_revision: 2 })));
    await store.refresh();
    const view = store.get();
    expect(view.histories[id]).toBeUndefined();
    expect(view.topicViews[id]).toBeUndefined();
    expect(view.preparations).toEqual([]);
    const interrupted = phase === "sending" && recorded === undefined ? { error: "sendInterrupted" } : {};
    expect(view.drafts[id]).toEqual({ text: "x", phase: after, ...interrupted, ...(recorded === undefined ? {} : { attempt: recorded }) });
    expect(view.topics[0]!.revision).toBe(2);
  });

  it("keeps the listed revision and the larger read mark for a lower revision", async () => {
    const desktop = signedInDesktop().on("topics", list(topicRecord(1, { message_deletion_revision: 3, last_read_sequence: 7 })));
    const store = await signedInStore(desktop, storageWith([]));
    desktop.on("topics", list(topicRecord(1, { message_deletion_revision: 1, last_read_sequence: 5, title: "Renamed" })));
    await store.refresh();
    expect(store.get().topics[0]).toMatchObject({ name: "Renamed", revision: 3, readThrough: 7 });
  });

  it("denies every listed room of a kind whose list read is denied", async () => {
    const storage = storageWith([]);
    const desktop = signedInDesktop().on("topics", list(topicRecord(1), topicRecord(2)));
    const store = await signedInStore(desktop, storage);
    desktop.on("topics", err(403, "forbidden"));
    await store.refresh();
    expect(ids(store, "topics")).toEqual([]);
    expect(JSON.parse(storage.items.get(denialKey(REVISION))!)).toEqual([topicId(1), topicId(2)]);
  });

  it("keeps the list on any other failure", async () => {
    const desktop = signedInDesktop().on("topics", list(topicRecord(1)));
    const store = await signedInStore(desktop, storageWith([]));
    desktop.on("topics", err(503, "daemon_unavailable"));
    await store.refresh();
    expect(ids(store, "topics")).toEqual([topicId(1)]);
  });

  it("voids a list read started before a denial", async () => {
    const desktop = signedInDesktop().on("topics", list(topicRecord(1), topicRecord(2)));
    const store = await signedInStore(desktop, storageWith([]));
    desktop.hold("topics");
    const refreshing = store.refresh();
    await settle();
    store.denyRoom(store.get().topics[0]!);
    await desktop.release("topics");
    await refreshing;
    expect(ids(store, "topics")).toEqual([topicId(2)]);
  });

  it("tells a posting check whether the topic still stands", async () => {
    const desktop = signedInDesktop().on("topics", list(topicRecord(1)));
    const store = await signedInStore(desktop, storageWith([]));
    const room = store.get().topics[0]!;
    await expect(store.loadRooms(store.scope!, "topic", false, room)).resolves.toBe(true);
    expect(snapshotOf(desktop, "topics")).toBe(false);
    desktop.on("topics", list(topicRecord(1, { participation_updated_at: "2025-05-01T00:00:00Z" })));
    await expect(store.loadRooms(store.scope!, "topic", false, room)).resolves.toBe(false);
  });
});

describe("rooms the page listed itself", () => {
  const added = topicRecord(7);
  const started = dmRecord(5, { other_user_id: undefined, other_agent_id: makeId("agtc", 1), membership_since: "2025-01-01T00:00:00Z" });
  // Each way the page lists a room of its own: the list read that follows
  // lacks it, since the runtime's cache does not know it yet.
  const ways = [
    {
      kind: "topic" as const,
      id: added.id,
      desktop: () =>
        signedInDesktop().on("topics", (request) => ok("id" in request ? added : { items: [], has_more: false })),
      add: (store: DesktopStore) => store.openInboxSource({ topic: String(added.id), id: makeId("msg", 1) }),
    },
    {
      kind: "dm" as const,
      id: started.id,
      desktop: () => signedInDesktop().on("devices", list(agentRecord(1))).on("start_dm", ok(started)),
      add: (store: DesktopStore) => store.openAgentDM(makeId("agtc", 1)),
    },
  ];

  it.each(ways)("a $kind stays through a read from the cache, and one that began before it was listed", async (way) => {
    const desktop = way.desktop();
    const store = await signedInStore(desktop, storageWith([]));
    const key = way.kind === "topic" ? "topics" : "dms";
    desktop.hold(key);
    const before = store.loadRooms(store.scope!, way.kind, false);
    await settle();
    await way.add(store);
    expect(ids(store, key)).toContain(way.id);
    await desktop.release(key);
    await before;
    expect(ids(store, key)).toContain(way.id);
    await store.loadRooms(store.scope!, way.kind, false);
    expect(snapshotOf(desktop, key)).toBe(true);
    expect(ids(store, key)).toContain(way.id);
  });

  it.each(ways)("a $kind leaves with an online read that began after it was listed, and its draft stays", async (way) => {
    const desktop = way.desktop();
    const store = await signedInStore(desktop, storageWith([]));
    const key = way.kind === "topic" ? "topics" : "dms";
    await way.add(store);
    store.editDraft(store.getRoom(way.kind, String(way.id))!, { text: "kept" });
    store.roomsRequireOnline = true;
    await store.loadRooms(store.scope!, way.kind, false);
    expect(snapshotOf(desktop, key)).toBe(false);
    expect(ids(store, key)).not.toContain(way.id);
    expect(store.get().drafts[String(way.id)]).toMatchObject({ text: "kept" });
  });
});

describe("a posting check while other topics change", () => {
  // Topic 1's check is in flight when something happens to topic 2.
  const interferences: Array<[string, (store: DesktopStore, desktop: ScriptedDesktop) => Promise<unknown>]> = [
    ["another topic's check", (store) => store.checkTopicPosting(store.getRoom("topic", topicId(2))!)],
    ["another topic's denial", async (store) => store.denyRoom(store.getRoom("topic", topicId(2))!)],
    ["a topic listed from the inbox", (store) => store.openInboxSource({ topic: topicId(3), id: makeId("msg", 1) })],
  ];

  it.each(interferences)("%s does not void it", async (_, interfere) => {
    const desktop = signedInDesktop().on("topics", (request) =>
      ok("id" in request ? topicRecord(3) : { items: [topicRecord(1), topicRecord(2)], has_more: false }),
    );
    const store = await signedInStore(desktop, storageWith([]));
    const room = store.getRoom("topic", topicId(1))!;
    desktop.hold("topics");
    const checking = store.checkTopicPosting(room);
    await settle();
    await interfere(store, desktop);
    await desktop.release("topics");
    await expect(checking).resolves.toBe(true);
  });

  it("takes its own topic's fresh record when nothing newer wrote it, and only that", async () => {
    const desktop = signedInDesktop().on("topics", list(topicRecord(1), topicRecord(2)));
    const store = await signedInStore(desktop, storageWith([]));
    const room = store.getRoom("topic", topicId(1))!;
    desktop.hold("topics");
    const checking = store.checkTopicPosting(room);
    await settle();
    store.denyRoom(store.getRoom("topic", topicId(2))!);
    await desktop.release("topics", list(topicRecord(1, { state: "closed" }), topicRecord(2), topicRecord(4)));
    await expect(checking).resolves.toBe(true);
    expect(store.get().topics.map((topic) => [topic.id, topic.canSend])).toEqual([[topicId(1), false]]);
  });

  it("no longer stands once its own topic was cleared meanwhile", async () => {
    const desktop = signedInDesktop().on("topics", list(topicRecord(1)));
    const store = await signedInStore(desktop, storageWith([]));
    const room = store.getRoom("topic", topicId(1))!;
    desktop.hold("topics");
    const checking = store.checkTopicPosting(room);
    await settle();
    store.catalogs.topics = {};
    store.set(store.clearRoom(room, "revised"));
    await desktop.release("topics");
    await expect(checking).resolves.toBe(false);
  });
});

describe("denying a room", () => {
  it("drops the room with everything cached for it but its draft, and re-reads the inbox that shows it", async () => {
    const storage = storageWith([]);
    const item = {
      message_id: makeId("msg", 1),
      topic_id: topicId(1),
      topic_title: "T",
      actor_name: "A",
      actor_type: "human",
      preview: "p",
      created_at: "2025-01-01T00:00:00Z",
    };
    const desktop = signedInDesktop().on("topics", list(topicRecord(1))).on("inbox", ok(inboxAnswer([item])));
    const store = await signedInStore(desktop, storage);
    const room = store.get().topics[0]!;
    store.set({ drafts: { [room.id]: { text: "x", phase: "ready" } }, histories: { [room.id]: { rows: [], revision: 0 } } });
    const inboxReads = desktop.count("inbox");
    desktop.on("inbox", ok(inboxAnswer()));
    store.denyRoom(room);
    expect(store.get().topics).toEqual([]);
    // The draft names its room, so that it can still be found.
    expect(store.get().drafts).toEqual({ [room.id]: { text: "x", phase: "ready", room } });
    expect(store.get().histories).toEqual({});
    expect(store.get().inbox).toEqual({ cursors: [] });
    expect(JSON.parse(storage.items.get(denialKey(REVISION))!)).toEqual([room.id]);
    await settle();
    expect(desktop.count("inbox")).toBe(inboxReads + 1);
  });

  it("denies a topic only for a denied error in the current scope", async () => {
    const desktop = signedInDesktop().on("topics", list(topicRecord(1)));
    const store = await signedInStore(desktop, storageWith([]));
    const room = store.get().topics[0]!;
    expect(store.handleTopicDenial(store.scope!, room, { status: 410, code: "gone" })).toBe(false);
    expect(store.handleTopicDenial({ revision: REVISION }, room, { status: 403, code: "forbidden" })).toBe(false);
    expect(store.handleTopicDenial(store.scope!, room, { status: 403, code: "forbidden" })).toBe(true);
    expect(store.get().topics).toEqual([]);
  });
});
