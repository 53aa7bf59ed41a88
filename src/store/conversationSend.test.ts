import { describe, expect, it, vi } from "vitest";
import type { Room } from "../model/records";
import { AGENT_DM, ME, PERSON_DM, TOPIC, echoOf, historyAnswer, id, messageRecord, signedIn } from "./conversationFixture";
import type { DesktopStore } from "./desktopStore";

const UNCONFIRMED = { status: 503, code: "request_unconfirmed" };
const KEY = /^[0-9a-f]{32}$/;

/** A store with a draft of `text` typed into `room`. */
function typed(room: Room, text: string, rooms?: { topics?: Room[]; dms?: Room[] }) {
  const fixture = signedIn(rooms);
  fixture.store.editDraft(room, { text });
  return fixture;
}

function draftOf(store: DesktopStore, room: Room) {
  return store.get().drafts[room.id];
}

/**
 * The topic list check of a send lists `listed` and answers true; without
 * it the read fails and the list stays as shown.
 */
function topicCheck(store: DesktopStore, listed: Room | undefined) {
  return vi.spyOn(store, "loadRooms").mockImplementation(async () => {
    if (listed === undefined) return false;
    store.set({ topics: [listed] });
    return true;
  });
}

describe("editDraft and discardDraft", () => {
  it("the first edit creates the draft; a topic draft takes the topic's audience", () => {
    const { store } = signedIn();
    store.editDraft(TOPIC, { text: "hello" });
    store.editDraft(AGENT_DM, { text: "hi" });
    expect(draftOf(store, TOPIC)).toEqual({ text: "hello", phase: "ready", visibility: "private" });
    expect(draftOf(store, AGENT_DM)).toEqual({ text: "hi", phase: "ready" });
  });

  it.each([
    ["a room that takes no messages", { ...AGENT_DM, canSend: false }],
    ["a denied room", AGENT_DM],
  ])("nothing is written for %s", (name, listed) => {
    const { store } = signedIn({ dms: [listed] });
    if (name === "a denied room") store.set({ denied: new Set([AGENT_DM.id]) });
    const before = store.get();
    store.editDraft(AGENT_DM, { text: "x" });
    expect(store.get()).toBe(before);
  });

  it("discards only a draft whose outcome is known", () => {
    const { store } = typed(AGENT_DM, "x");
    for (const phase of ["uncertain", "checkFailed", "sending", "checking", "confirm"] as const) {
      store.setDraft(AGENT_DM.id, { text: "x", phase });
      store.discardDraft(AGENT_DM);
      expect(draftOf(store, AGENT_DM)?.phase).toBe(phase);
    }
    for (const phase of ["ready", "checked", "blocked"] as const) {
      store.setDraft(AGENT_DM.id, { text: "x", phase });
      store.discardDraft(AGENT_DM);
      expect(draftOf(store, AGENT_DM)).toBeUndefined();
    }
  });
});

describe("send in a direct conversation", () => {
  it("sends the trimmed text with a new key and puts the confirmed message into the history", async () => {
    const { store, desktop } = typed(AGENT_DM, "  hi there \n");
    store.editDraft(AGENT_DM, { reply: id("msg", 4) });
    desktop.answer("history", historyAnswer(AGENT_DM, [3, 4, 6]));
    await store.loadHistory(AGENT_DM, "check");
    desktop.answer("send", echoOf(AGENT_DM, 5, "hi there"));
    await store.send(AGENT_DM);
    const [request] = desktop.ops("send");
    expect(request).toEqual({ op: "send", kind: "dm", id: AGENT_DM.id, text: "hi there", key: expect.stringMatching(KEY), reply_to: id("msg", 4), revision: "rev1" });
    expect(draftOf(store, AGENT_DM)).toBeUndefined();
    expect(store.get().histories[AGENT_DM.id]?.rows.map((row) => row.sequence)).toEqual([3, 4, 5, 6]);
    expect(store.refresh).toHaveBeenCalledWith();
  });

  it("a person conversation names the person and never a reply", async () => {
    const { store, desktop } = typed(PERSON_DM, "hey");
    desktop.answer("send", echoOf(PERSON_DM, 1, "hey"));
    await store.send(PERSON_DM);
    expect(desktop.ops("send")[0]).toMatchObject({ recipient: PERSON_DM.user });
    expect(desktop.ops("send")[0]).not.toHaveProperty("reply_to");
    expect(store.get().histories[PERSON_DM.id]).toMatchObject({ revision: 0, rows: [{ sequence: 1 }] });
  });

  it.each([
    ["a lost answer", { status: 503, code: "request_unconfirmed" }],
    ["a time-out", { status: 504, code: "daemon_timeout" }],
    ["no runtime", { status: 503, code: "daemon_unavailable" }],
    ["a broken channel", "not an error reply"],
  ])("after %s the text stays, read-only, with its attempt", async (_, failure) => {
    const { store, desktop } = typed(AGENT_DM, "hello");
    const held = desktop.hold("send");
    const sending = store.send(AGENT_DM);
    await held;
    expect(draftOf(store, AGENT_DM)?.phase).toBe("sending");
    (await held).reject(failure);
    await sending;
    const draft = draftOf(store, AGENT_DM);
    expect(draft).toEqual({ text: "hello", phase: "uncertain", attempt: { op: "send", kind: "dm", id: AGENT_DM.id, text: "hello", key: expect.stringMatching(KEY) } });
    // Read-only: no edit, no discard, no second send.
    store.editDraft(AGENT_DM, { text: "changed" });
    store.discardDraft(AGENT_DM);
    await store.send(AGENT_DM);
    await store.send(AGENT_DM, true);
    expect(draftOf(store, AGENT_DM)).toBe(draft);
    expect(desktop.ops("send")).toHaveLength(1);
  });

  it.each([
    ["an untrimmed text", echoOf(AGENT_DM, 5, " hello")],
    ["another person's message", messageRecord(AGENT_DM, 5, { payload: { text: "hello" } })],
    ["an agent's message", echoOf(AGENT_DM, 5, "hello", { actor_type: "agent", actor_id: AGENT_DM.agent })],
    ["another conversation", echoOf(PERSON_DM, 5, "hello")],
    ["nothing", null],
  ])("an echo of %s does not confirm the send", async (_, echo) => {
    const { store, desktop } = typed(AGENT_DM, "hello");
    desktop.answer("send", echo);
    await store.send(AGENT_DM);
    expect(draftOf(store, AGENT_DM)).toMatchObject({ phase: "uncertain", text: "hello", attempt: { text: "hello" } });
    expect(store.get().histories[AGENT_DM.id]).toBeUndefined();
  });

  it("404 in an agent conversation with a membership date removes the conversation", async () => {
    const { store, desktop } = typed(AGENT_DM, "hello");
    const deny = vi.spyOn(store, "denyRoom");
    desktop.fail("send", { status: 404, code: "not_found" });
    await store.send(AGENT_DM);
    expect(deny).toHaveBeenCalledWith(AGENT_DM);
  });

  it("404 in a person conversation leaves the draft blocked, without an attempt", async () => {
    const { store, desktop } = typed(PERSON_DM, "hello");
    const deny = vi.spyOn(store, "denyRoom");
    desktop.fail("send", { status: 404, code: "not_found" });
    await store.send(PERSON_DM);
    expect(deny).not.toHaveBeenCalled();
    expect(draftOf(store, PERSON_DM)).toEqual({ text: "hello", phase: "blocked", error: "sendingBlocked" });
  });

  it.each(["", "   ", "a\u0000b"])("sends nothing for the text %j", async (text) => {
    const { store, desktop } = typed(AGENT_DM, text);
    await store.send(AGENT_DM);
    expect(desktop.sent).toEqual([]);
    expect(draftOf(store, AGENT_DM)?.phase).toBe("ready");
  });
});

describe("check, confirm and resend", () => {
  async function uncertain() {
    const fixture = typed(AGENT_DM, "hello");
    fixture.desktop.fail("send", UNCONFIRMED);
    await fixture.store.send(AGENT_DM);
    return fixture;
  }

  it("a check re-reads the history online and ends checked, keeping text and attempt", async () => {
    const { store, desktop } = await uncertain();
    const before = draftOf(store, AGENT_DM);
    const held = desktop.hold("history");
    const check = store.checkDraft(AGENT_DM);
    expect(draftOf(store, AGENT_DM)?.phase).toBe("checking");
    const read = await held;
    expect(read.request).toMatchObject({ op: "history", snapshot: false });
    read.resolve(historyAnswer(AGENT_DM, [1]));
    await check;
    expect(draftOf(store, AGENT_DM)).toEqual({ ...before, phase: "checked" });
  });

  it("a check whose read fails ends checkFailed, and may be repeated", async () => {
    const { store, desktop } = await uncertain();
    desktop.fail("history", { status: 503, code: "daemon_unavailable" });
    await store.checkDraft(AGENT_DM);
    expect(draftOf(store, AGENT_DM)?.phase).toBe("checkFailed");
    store.discardDraft(AGENT_DM);
    expect(draftOf(store, AGENT_DM)?.text).toBe("hello");
    desktop.answer("history", historyAnswer(AGENT_DM, [1]));
    await store.checkDraft(AGENT_DM);
    expect(draftOf(store, AGENT_DM)?.phase).toBe("checked");
  });

  it("a resend sends exactly the recorded attempt with the same key; the next message gets a new key", async () => {
    const { store, desktop } = await uncertain();
    desktop.answer("history", historyAnswer(AGENT_DM, [1]));
    await store.checkDraft(AGENT_DM);
    await store.send(AGENT_DM, true); // not confirmed yet: nothing happens
    expect(desktop.ops("send")).toHaveLength(1);

    store.confirmResend(AGENT_DM, true);
    expect(draftOf(store, AGENT_DM)?.phase).toBe("confirm");
    store.confirmResend(AGENT_DM, false);
    expect(draftOf(store, AGENT_DM)?.phase).toBe("checked");
    store.confirmResend(AGENT_DM, true);

    desktop.answer("send", echoOf(AGENT_DM, 2, "hello"));
    await store.send(AGENT_DM, true);
    const [first, again] = desktop.ops("send");
    expect(again).toEqual(first);
    expect(draftOf(store, AGENT_DM)).toBeUndefined();

    store.editDraft(AGENT_DM, { text: "hello" });
    desktop.answer("send", echoOf(AGENT_DM, 3, "hello"));
    await store.send(AGENT_DM);
    expect(desktop.ops("send")[2]?.key).not.toBe(first?.key);
  });

  it("a resend whose outcome is again unknown stays uncertain with the same attempt", async () => {
    const { store, desktop } = await uncertain();
    const attempt = draftOf(store, AGENT_DM)?.attempt;
    desktop.answer("history", historyAnswer(AGENT_DM, [1]));
    await store.checkDraft(AGENT_DM);
    store.confirmResend(AGENT_DM, true);
    desktop.fail("send", { status: 504, code: "daemon_timeout" });
    await store.send(AGENT_DM, true);
    expect(draftOf(store, AGENT_DM)).toEqual({ text: "hello", phase: "uncertain", attempt });
  });

  // A refusal that proves nothing was delivered must not send the same
  // request again and again: the draft takes the refusal's row.
  it.each<[string, { status: number; code: string }, object]>([
    ["a closed room", { status: 409, code: "topic_not_open" }, { phase: "blocked", error: "sendingBlocked" }],
    ["a gone room", { status: 404, code: "not_found" }, { phase: "blocked", error: "sendingBlocked" }],
    ["a changed audience", { status: 409, code: "topic_visibility_changed" }, { phase: "ready", error: "topicScopeChanged" }],
    ["a reply target not in its thread", { status: 400, code: "invalid_reply_to" }, { phase: "ready", error: "replyInvalid" }],
    ["a deleted reply target", { status: 409, code: "topic_message_unavailable" }, { phase: "ready", error: "replyInvalid" }],
    ["a mention no longer there", { status: 422, code: "invalid_reply_target" }, { phase: "ready", error: "mentionInvalid" }],
  ])("a resend refused for %s takes that refusal's phase, keeps the text and forgets the attempt", async (_, refusal, expected) => {
    const { store, desktop } = typed(PERSON_DM, "hello");
    desktop.fail("send", UNCONFIRMED);
    await store.send(PERSON_DM);
    desktop.answer("history", historyAnswer(PERSON_DM, [1]));
    await store.checkDraft(PERSON_DM);
    store.confirmResend(PERSON_DM, true);
    desktop.fail("send", refusal);
    await store.send(PERSON_DM, true);
    expect(draftOf(store, PERSON_DM)).toEqual({ text: "hello", ...expected });
  });

  it("the duplicate warning does not open where the room no longer takes messages", async () => {
    const { store, desktop } = await uncertain();
    desktop.answer("history", historyAnswer(AGENT_DM, [1]));
    await store.checkDraft(AGENT_DM);
    store.set({ dms: [{ ...AGENT_DM, canSend: false }, PERSON_DM] });
    store.confirmResend(AGENT_DM, true);
    expect(draftOf(store, AGENT_DM)?.phase).toBe("checked");
  });

  it.each([
    [true, true, "ready"],
    [true, false, "blocked"],
    [false, true, "blocked"],
  ] as const)("a blocked draft refreshes the lists first (history read %s, can send %s): %s", async (read, canSend, phase) => {
    const { store, desktop } = typed(PERSON_DM, "hello");
    desktop.fail("send", { status: 403, code: "forbidden" });
    await store.send(PERSON_DM);
    expect(draftOf(store, PERSON_DM)?.phase).toBe("blocked");
    vi.mocked(store.refresh).mockImplementation(async () => {
      store.set({ dms: [AGENT_DM, { ...PERSON_DM, canSend }] });
    });
    if (read) desktop.answer("history", historyAnswer(PERSON_DM, [1]));
    await store.checkDraft(PERSON_DM);
    expect(store.refresh).toHaveBeenCalledWith(true);
    expect(draftOf(store, PERSON_DM)).toEqual({ text: "hello", phase, error: "sendingBlocked" });
  });

  it("a check whose draft was replaced meanwhile writes nothing", async () => {
    const { store, desktop } = await uncertain();
    const held = desktop.hold("history");
    const check = store.checkDraft(AGENT_DM);
    await held;
    const other = { text: "other", phase: "ready" } as const;
    store.setDraft(AGENT_DM.id, other);
    (await held).resolve(historyAnswer(AGENT_DM, [1]));
    await check;
    expect(draftOf(store, AGENT_DM)).toBe(other);
  });
});

describe("send in a topic", () => {
  it("checks posting access, then publishes for the draft's audience", async () => {
    const { store, desktop } = typed(TOPIC, "post");
    store.editDraft(TOPIC, { mention: { id: AGENT_DM.agent!, name: "Helper", type: "agent", owner: "Me", presence: "online" } });
    const check = topicCheck(store, TOPIC);
    desktop.answer("publish_topic", echoOf(TOPIC, 9, "post"));
    await store.send(TOPIC);
    expect(check).toHaveBeenCalledWith(store.scope, "topic", false, TOPIC);
    expect(desktop.ops("publish_topic")).toEqual([
      { op: "publish_topic", id: TOPIC.id, text: "post", key: expect.stringMatching(KEY), visibility: "private", mention: AGENT_DM.agent, revision: "rev1" },
    ]);
    expect(draftOf(store, TOPIC)).toBeUndefined();
  });

  it.each<[string, Room | undefined, object]>([
    ["the topic list check fails", undefined, { phase: "ready", error: "postingCheckFailed" }],
    ["the listed topic has no audience", { ...TOPIC, visibility: undefined }, { phase: "ready", error: "postingCheckFailed" }],
    ["the topic no longer takes posts", { ...TOPIC, canSend: false }, { phase: "blocked", error: "sendingBlocked" }],
    ["the audience changed", { ...TOPIC, visibility: "public" }, { phase: "ready", error: "topicScopeChanged", visibility: "public" }],
  ])("nothing is published when %s", async (_, listed, expected) => {
    const { store, desktop } = typed(TOPIC, "post");
    topicCheck(store, listed);
    await store.send(TOPIC);
    expect(desktop.ops("publish_topic")).toEqual([]);
    expect(draftOf(store, TOPIC)).toEqual({ text: "post", visibility: "private", ...expected });
    expect(draftOf(store, TOPIC)).not.toHaveProperty("attempt");
  });

  it("after the audience changed from private to public, sending again publishes for public", async () => {
    const { store, desktop } = typed(TOPIC, "post");
    const publicTopic: Room = { ...TOPIC, visibility: "public" };
    topicCheck(store, publicTopic);
    await store.send(TOPIC);
    expect(draftOf(store, TOPIC)).toMatchObject({ phase: "ready", visibility: "public", error: "topicScopeChanged" });
    desktop.answer("publish_topic", echoOf(TOPIC, 9, "post"));
    await store.send(TOPIC);
    expect(desktop.ops("publish_topic")[0]).toMatchObject({ visibility: "public" });
    expect(draftOf(store, TOPIC)).toBeUndefined();
  });

  function thread(extra: Record<string, unknown> = {}) {
    return {
      topic: { id: TOPIC.id, conversation_id: TOPIC.conversation, title: TOPIC.name, participant: true, participation_updated_at: TOPIC.membershipSince, state: "open", visibility: "private", message_deletion_revision: 1 },
      head_sequence: 9,
      root: messageRecord(TOPIC, 2),
      items: [messageRecord(TOPIC, 3), messageRecord(TOPIC, 4)],
      ...extra,
    };
  }

  it("a reply reads the thread and publishes with its root; success forgets the inbox read in flight", async () => {
    const { store, desktop } = typed(TOPIC, "answer");
    store.editDraft(TOPIC, { reply: id("msg", 4), replyPreview: { actor: "Ann", text: "message 4" } });
    topicCheck(store, TOPIC);
    store.inboxJob = { task: Promise.resolve() };
    desktop.answer("topic_discussion", thread());
    desktop.answer("publish_topic", echoOf(TOPIC, 9, "answer", { is_quote: true, reply_to: id("msg", 4) }));
    await store.send(TOPIC);
    expect(desktop.ops("topic_discussion")).toEqual([{ op: "topic_discussion", id: TOPIC.id, view: "thread", message_id: id("msg", 4), revision: "rev1" }]);
    expect(desktop.ops("publish_topic")[0]).toMatchObject({ reply_to: id("msg", 4), root_id: id("msg", 2) });
    expect(store.inboxJob).toBeUndefined();
    expect(draftOf(store, TOPIC)).toBeUndefined();
  });

  it("a reply echoed without its reply link is not confirmed", async () => {
    const { store, desktop } = typed(TOPIC, "answer");
    store.editDraft(TOPIC, { reply: id("msg", 4) });
    topicCheck(store, TOPIC);
    desktop.answer("topic_discussion", thread());
    desktop.answer("publish_topic", echoOf(TOPIC, 9, "answer"));
    await store.send(TOPIC);
    expect(draftOf(store, TOPIC)?.phase).toBe("uncertain");
  });

  it("a reply whose target is not in its thread fails locally and stays editable; cancelling the reply clears it", async () => {
    const { store, desktop } = typed(TOPIC, "answer");
    store.editDraft(TOPIC, { reply: id("msg", 7), replyPreview: { actor: "Ann" } });
    topicCheck(store, TOPIC);
    desktop.answer("topic_discussion", thread());
    await store.send(TOPIC);
    expect(desktop.ops("publish_topic")).toEqual([]);
    expect(draftOf(store, TOPIC)).toMatchObject({ phase: "ready", error: "replyInvalid", reply: id("msg", 7) });
    store.editDraft(TOPIC, { reply: undefined });
    expect(draftOf(store, TOPIC)).toEqual({ text: "answer", phase: "ready", visibility: "private" });
  });

  it.each<[string, object | undefined, object]>([
    ["a thread that cannot be read", undefined, { phase: "ready", error: "postingCheckFailed" }],
    ["a thread of another membership", thread({ topic: { ...thread().topic, participation_updated_at: "2030-01-01T00:00:00Z" } }), { phase: "ready", error: "postingCheckFailed" }],
    ["a thread under another audience", thread({ topic: { ...thread().topic, visibility: "unlisted" } }), { phase: "ready", error: "topicScopeChanged", visibility: "unlisted" }],
  ])("%s publishes nothing", async (_, answer, expected) => {
    const { store, desktop } = typed(TOPIC, "answer");
    store.editDraft(TOPIC, { reply: id("msg", 4) });
    topicCheck(store, TOPIC);
    if (answer === undefined) desktop.fail("topic_discussion", { status: 503, code: "daemon_unavailable" });
    else desktop.answer("topic_discussion", answer);
    await store.send(TOPIC);
    expect(desktop.ops("publish_topic")).toEqual([]);
    expect(draftOf(store, TOPIC)).toMatchObject(expected);
    expect(draftOf(store, TOPIC)).not.toHaveProperty("attempt");
  });

  it("a topic reply whose message was deleted: blocked on 404 or 410, editable otherwise", async () => {
    for (const [status, phase, error] of [
      [404, "blocked", "sendingBlocked"],
      [410, "blocked", "sendingBlocked"],
      [409, "ready", "replyInvalid"],
    ] as const) {
      const { store, desktop } = typed(TOPIC, "answer");
      topicCheck(store, TOPIC);
      desktop.fail("publish_topic", { status, code: "topic_message_unavailable" });
      await store.send(TOPIC);
      expect(draftOf(store, TOPIC)).toEqual({ text: "answer", phase, error, visibility: "private" });
    }
  });
});

describe("answers for a room the person left or an older session change nothing", () => {
  it.each<[string, (store: DesktopStore) => void]>([
    ["the session changed", (store) => store.changeSession("rev1", "1.0")],
    ["the person left the room", (store) => store.set({ dms: [PERSON_DM] })],
    ["the room was re-joined", (store) => store.set({ dms: [{ ...AGENT_DM, membershipSince: "2030-01-01T00:00:00Z" }, PERSON_DM] })],
    ["the draft was replaced", (store) => store.setDraft(AGENT_DM.id, { text: "other", phase: "uncertain" })],
  ])("%s while the send was in flight", async (_, change) => {
    for (const outcome of ["answer", "failure"] as const) {
      const { store, desktop } = typed(AGENT_DM, "hello");
      const deny = vi.spyOn(store, "denyRoom");
      const held = desktop.hold("send");
      const sending = store.send(AGENT_DM);
      await held;
      change(store);
      const before = store.get();
      if (outcome === "answer") (await held).resolve(echoOf(AGENT_DM, 5, "hello"));
      else (await held).reject({ status: 404, code: "not_found" });
      await sending;
      expect(store.get()).toBe(before);
      expect(deny).not.toHaveBeenCalled();
      expect(store.refresh).not.toHaveBeenCalled();
    }
  });

  it("a topic send whose posting check outlived the session sends nothing", async () => {
    const { store, desktop } = typed(TOPIC, "post");
    vi.spyOn(store, "loadRooms").mockImplementation(async () => {
      store.changeSession("rev1", "1.0");
      return true;
    });
    await store.send(TOPIC);
    expect(desktop.sent).toEqual([]);
    // The reset keeps the words, and says that the pressed Send sent nothing.
    expect(store.get().drafts[TOPIC.id]).toMatchObject({ text: "post", phase: "ready", error: "sendInterrupted" });
  });

  it("a send of an earlier session's account is confirmed only for that account", async () => {
    const { store, desktop } = typed(AGENT_DM, "hello");
    desktop.answer("send", echoOf(AGENT_DM, 5, "hello", { actor_id: id("usr", 99) }));
    await store.send(AGENT_DM);
    expect(ME.id).not.toBe(id("usr", 99));
    expect(draftOf(store, AGENT_DM)?.phase).toBe("uncertain");
  });
});

describe("sendError through the store", () => {
  it("reads a refusal the same way the draft moves do", () => {
    const { store } = signedIn();
    expect(store.sendError({ status: 422, code: "invalid_reply_target" })).toEqual({ phase: "ready", error: "mentionInvalid" });
    expect(store.sendError(UNCONFIRMED)).toEqual({ phase: "uncertain" });
  });
});
