import { describe, expect, it } from "vitest";
import { err, inboxAnswer, makeId, ok, settle, signedInDesktop, signedInStore, topicRecord } from "./testSupport";

const item = (n: number, topic = 1) => ({
  message_id: makeId("msg", n),
  topic_id: makeId("topic", topic),
  topic_title: `Topic ${topic}`,
  actor_name: "Ann",
  actor_type: "human",
  preview: `request ${n}`,
  created_at: "2025-01-01T00:00:00Z",
});
const cursorOf = (request: unknown) => (request as { cursor?: string }).cursor;

describe("inbox", () => {
  it("pages forward and back, and ignores paging that has nowhere to go", async () => {
    const desktop = signedInDesktop().on("inbox", (request) =>
      ok(cursorOf(request) === "p2" ? inboxAnswer([item(2)]) : inboxAnswer([item(1)], { next_cursor: "p2" })),
    );
    const store = await signedInStore(desktop);
    expect(store.refreshInbox("previous")).toBeUndefined();
    await store.refreshInbox("next");
    expect(store.get().inbox).toMatchObject({ cursors: ["p2"] });
    expect(store.get().inbox.data?.items[0]?.id).toBe(makeId("msg", 2));
    expect(store.refreshInbox("next")).toBeUndefined();
    await store.refreshInbox("previous");
    expect(store.get().inbox.cursors).toEqual([]);
    expect(store.get().inbox.data?.items[0]?.id).toBe(makeId("msg", 1));
  });

  it("reads once at a time and ignores a replaced read", async () => {
    const desktop = signedInDesktop().on("inbox", (request) =>
      ok(cursorOf(request) === "p2" ? inboxAnswer([item(2)]) : inboxAnswer([item(1)], { next_cursor: "p2" })),
    );
    const store = await signedInStore(desktop);
    const reads = desktop.count("inbox");
    desktop.hold("inbox");
    const first = store.refreshInbox();
    expect(store.refreshInbox()).toBe(first);
    const next = store.refreshInbox("next");
    await next;
    await desktop.release("inbox", ok(inboxAnswer([item(9)])));
    await first;
    expect(desktop.count("inbox")).toBe(reads + 2);
    expect(store.get().inbox.data?.items[0]?.id).toBe(makeId("msg", 2));
  });

  it("keeps the shown page marked failed, and empties it on a gone failure", async () => {
    const desktop = signedInDesktop().on("inbox", ok(inboxAnswer([item(1)])));
    const store = await signedInStore(desktop);
    desktop.on("inbox", err(503, "daemon_unavailable"));
    await store.refreshInbox();
    expect(store.get().inbox).toMatchObject({ failed: true, cursors: [] });
    expect(store.get().inbox.data?.items).toHaveLength(1);
    desktop.on("inbox", err(404, "not_found"));
    await store.refreshInbox();
    expect(store.get().inbox).toEqual({ cursors: [], failed: true });
  });
});

describe("opening an inbox request", () => {
  const thread = (topic: Record<string, unknown>, focus: string) => ({
    topic,
    head_sequence: 1,
    focus: {
      conversation_id: topic.conversation_id,
      message_id: focus,
      sequence: 1,
      actor_name: "Ann",
      actor_type: "human",
      payload: { text: "hi" },
      created_at: "2025-01-01T00:00:00Z",
    },
    items: [],
  });

  it("opens the message of a listed topic and shows it ready", async () => {
    const topic = topicRecord(1);
    const desktop = signedInDesktop()
      .on("topics", ok({ items: [topic], has_more: false }))
      .on("topic_discussion", ok(thread(topic, makeId("msg", 1))))
      .on("history", ok({ items: [] }));
    const store = await signedInStore(desktop);
    await store.openInboxSource({ topic: makeId("topic", 1), id: makeId("msg", 1) });
    expect(store.get()).toMatchObject({ page: "topics", selected: { topic: makeId("topic", 1) } });
    expect(store.get().inboxSource).toMatchObject({ state: "ready", message: { id: makeId("msg", 1) } });
    expect(store.get().topicViews[makeId("topic", 1)]?.[makeId("msg", 1)]).toBeDefined();
  });

  it("keeps only the thread of the request opened last", async () => {
    const [first, second] = [topicRecord(1), topicRecord(2)];
    const desktop = signedInDesktop()
      .on("topics", ok({ items: [first, second], has_more: false }))
      .on("topic_discussion", (request) => {
        const { id, message_id } = request as { id: string; message_id: string };
        return ok(thread(id === first.id ? first : second, message_id));
      })
      .on("history", ok({ items: [] }));
    const store = await signedInStore(desktop);
    for (const [topic, message] of [[1, 1], [1, 2], [2, 3]] as const) {
      await store.openInboxSource({ topic: makeId("topic", topic), id: makeId("msg", message) });
    }
    expect(store.get().topicViews).toEqual({
      [makeId("topic", 2)]: { [makeId("msg", 3)]: expect.objectContaining({ page: expect.anything() }) },
    });
  });

  it.each([
    ["a topic the user left", ok({ ...topicRecord(1), participant: false }), "missing"],
    ["a failure", err(503, "daemon_unavailable"), "retry"],
  ])("ends %s in its state", async (_name, topicAnswer, state) => {
    const desktop = signedInDesktop().on("topic_discussion", ok(thread(topicRecord(1), makeId("msg", 5)))).on("history", ok({ items: [] }));
    const store = await signedInStore(desktop);
    desktop.on("topics", topicAnswer);
    await store.openInboxSource({ topic: makeId("topic", 1), id: makeId("msg", 1) });
    expect(store.get().inboxSource?.state).toBe(state);
    expect(store.get().denied.size).toBe(0);
  });

  it("drops an opening the person left meanwhile", async () => {
    const desktop = signedInDesktop();
    const store = await signedInStore(desktop);
    desktop.on("topics", ok(topicRecord(1))).hold("topics");
    const opening = store.openInboxSource({ topic: makeId("topic", 1), id: makeId("msg", 1) });
    await settle();
    store.navigate("home");
    await desktop.release("topics");
    await opening;
    expect(store.get().inboxSource).toBeUndefined();
    expect(store.get().topics).toEqual([]);
  });
});

describe("navigation", () => {
  it("selects only listed rooms, closes a room only on its own page, and replaces the selection token", async () => {
    const desktop = signedInDesktop().on("topics", ok({ items: [topicRecord(1)], has_more: false })).on("history", ok({ items: [] }));
    const store = await signedInStore(desktop);
    const token = store.selection;
    store.select("topic", makeId("topic", 9));
    expect(store.selection).toBe(token);
    store.select("topic", makeId("topic", 1));
    expect(store.get()).toMatchObject({ page: "topics", selected: { topic: makeId("topic", 1) } });
    expect(store.selection).not.toBe(token);
    await settle();
    expect(desktop.last("history")).toMatchObject({ kind: "topic", id: makeId("topic", 1) });
    store.navigate("home");
    store.select("topic", undefined);
    expect(store.get().selected.topic).toBe(makeId("topic", 1));
    store.navigate("topics");
    store.select("topic", undefined);
    expect(store.get().selected).toEqual({});
  });
});
