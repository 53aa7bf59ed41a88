// The conversation engine together with the store's room lists: denials,
// clearing a room and the online list read of the posting check.

import { describe, expect, it } from "vitest";
import type { Room } from "../model/records";
import { AGENT_DM, PERSON_DM, TOPIC, echoOf, historyAnswer, signedIn, topicRecord } from "./conversationFixture";

function dmRecord(room: Room, extra: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    id: room.id,
    other_display_name: room.name,
    other_agent_id: room.agent,
    other_user_id: room.user,
    can_send: room.canSend,
    membership_since: room.membershipSince,
    cleared_through_sequence: room.revision,
    ...extra,
  };
}

describe("the conversation engine with the room lists", () => {
  it("a send answered 404 in an agent conversation removes the conversation but keeps its text, editable", async () => {
    const { store, desktop } = signedIn();
    store.editDraft(AGENT_DM, { text: "hello" });
    desktop.fail("send", { status: 404, code: "not_found" });
    await store.send(AGENT_DM);
    expect(store.get().dms.map((room) => room.id)).toEqual([PERSON_DM.id]);
    expect(store.get().drafts).toEqual({ [AGENT_DM.id]: { text: "hello", phase: "ready", error: "sendingBlocked", room: AGENT_DM } });
    expect(store.get().denied.has(AGENT_DM.id)).toBe(true);
  });

  it("a draft whose room's revision rose while it was sent becomes uncertain with its attempt, and the late echo changes nothing", async () => {
    const { store, desktop } = signedIn();
    store.editDraft(AGENT_DM, { text: "hello" });
    const held = desktop.hold("send");
    const sending = store.send(AGENT_DM);
    const attempt = (await held).request as { readonly key?: string };
    desktop.answer("dms", { items: [dmRecord({ ...AGENT_DM, revision: 4 }), dmRecord(PERSON_DM)], has_more: false });
    await store.loadRooms(store.scope!, "dm", false);
    const draft = store.get().drafts[AGENT_DM.id];
    expect(draft).toMatchObject({ phase: "uncertain", text: "hello", attempt: { key: attempt.key } });
    (await held).resolve(echoOf(AGENT_DM, 5, "hello"));
    await sending;
    expect(store.get().drafts[AGENT_DM.id]).toBe(draft);
    expect(store.get().histories[AGENT_DM.id]).toBeUndefined();
  });

  it("the posting check reads the topic list online and sends with the refreshed audience", async () => {
    const { store, desktop } = signedIn();
    store.editDraft(TOPIC, { text: "post" });
    desktop.answer("topics", { items: [topicRecord(TOPIC, { visibility: "public" })], has_more: false });
    await store.send(TOPIC);
    expect(desktop.ops("topics")[0]).toMatchObject({ snapshot: false });
    expect(store.get().drafts[TOPIC.id]).toMatchObject({ phase: "ready", visibility: "public", error: "topicScopeChanged" });
  });

  it("a topic the posting check no longer finds leaves, and its draft stays editable", async () => {
    const { store, desktop } = signedIn();
    store.editDraft(TOPIC, { text: "post" });
    desktop.answer("topics", { items: [], has_more: false });
    await store.send(TOPIC);
    expect(desktop.ops("publish_topic")).toEqual([]);
    expect(store.get().topics).toEqual([]);
    expect(store.get().drafts).toEqual({
      [TOPIC.id]: { text: "post", phase: "ready", visibility: "private", error: "sendInterrupted", room: TOPIC },
    });
  });

  it("a send whose own posting check finds a higher revision sends nothing, leaves the draft editable and says it was not sent", async () => {
    const { store, desktop } = signedIn();
    store.editDraft(TOPIC, { text: "post" });
    desktop.answer("topics", { items: [topicRecord(TOPIC, { message_deletion_revision: TOPIC.revision + 1 })], has_more: false });
    await store.send(TOPIC);
    expect(desktop.ops("publish_topic")).toEqual([]);
    expect(store.get().drafts[TOPIC.id]).toEqual({ text: "post", phase: "ready", visibility: "private", error: "sendInterrupted" });
  });

  it("a history read of a room cleared meanwhile stores nothing", async () => {
    const { store, desktop } = signedIn();
    const held = desktop.hold("history");
    const read = store.loadHistory(AGENT_DM, "open");
    await held;
    store.set(store.clearRoom(AGENT_DM));
    (await held).resolve(historyAnswer(AGENT_DM, [1]));
    expect(await read).toBe(false);
    expect(store.get().histories).toEqual({});
  });

  it("opening a started agent conversation selects it and reads its history", async () => {
    const { store, desktop } = signedIn();
    const agent = "agtc_" + "7".repeat(32);
    store.set({ devices: [{ id: agent, name: "Builder", description: "", presence: "online", expires: Date.now() + 1e9, revoked: false, hidden: false }] });
    const started: Room = { ...AGENT_DM, id: "conv_" + "7".repeat(32), conversation: "conv_" + "7".repeat(32), agent };
    desktop.answer("start_dm", dmRecord(started));
    desktop.answer("history", historyAnswer(started, [1]));
    expect(await store.openAgentDM(agent)).toBe(true);
    expect(store.get()).toMatchObject({ page: "dms", selected: { dm: started.id } });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(store.get().histories[started.id]?.rows).toHaveLength(1);
  });
});
