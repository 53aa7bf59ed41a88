// Nothing the person typed is lost: a draft outlives its room's removal,
// a reset of the view under the same session, and the end of a session,
// and it comes back (with the request of a send whose outcome is open) when
// the room, or the same account, does.

import { describe, expect, it } from "vitest";
import type { Room } from "../model";
import type { DesktopStore } from "./desktopStore";
import { accountAnswer, err, makeId, ME, ok, type ScriptedDesktop, settle, signedInDesktop, signedInStore, topicRecord } from "./testSupport";

const TYPED = "  my words \n";
const TOPIC_ID = makeId("topic", 1);
const topic = topicRecord(1, { participation_updated_at: "2025-01-01T00:00:00Z" });
const list = (...items: unknown[]) => ok({ items, has_more: false });
const session = (revision: string | null) => ok({ revision, signing_out: false, version: "1.0" });
const echo = (text: string) =>
  ok({
    conversation_id: makeId("conv", 1001),
    message_id: makeId("msg", 9),
    sequence: 9,
    actor_name: "Mira",
    actor_type: "human",
    actor_id: ME,
    payload: { text },
  });

/** A signed-in store with topic 1 listed and open, and a draft typed in it. */
async function typedIn(): Promise<{ store: DesktopStore; desktop: ScriptedDesktop; room: Room }> {
  const desktop = signedInDesktop().on("topics", list(topic));
  const store = await signedInStore(desktop);
  const room = store.get().topics[0]!;
  store.select("topic", room.id);
  store.editDraft(room, { text: TYPED });
  await settle();
  return { store, desktop, room };
}

/** The draft's send was not confirmed: it is `uncertain` with its request. */
async function unconfirmed(store: DesktopStore, desktop: ScriptedDesktop, room: Room) {
  desktop.on("publish_topic", err(503, "request_unconfirmed"));
  await store.send(room);
  const draft = store.get().drafts[room.id];
  expect(draft).toMatchObject({ phase: "uncertain", attempt: { op: "publish_topic", text: TYPED.trim() } });
  return draft;
}

describe("a room that leaves the list", () => {
  type Removal = [name: string, remove: (store: DesktopStore, desktop: ScriptedDesktop, room: Room) => Promise<unknown>];
  const removals: Removal[] = [
    ["a send answered 404", (store, desktop, room) => (desktop.on("publish_topic", err(404, "not_found")), store.send(room))],
    ["a list whose record no longer reads", (store, desktop) => (desktop.on("topics", list({ ...topic, title: 123 })), store.refresh())],
    ["a later list without it", (store, desktop) => (desktop.on("topics", list()), store.refresh())],
    ["its history answered 403", (store, desktop, room) => (desktop.on("history", err(403, "forbidden")), store.loadHistory(room))],
    ["its history answered 404", (store, desktop, room) => (desktop.on("history", err(404, "not_found")), store.loadHistory(room))],
  ];

  it.each(removals)("keeps the text after %s and shows it again when the room comes back", async (_, remove) => {
    const { store, desktop, room } = await typedIn();
    await remove(store, desktop, room);
    expect(store.get().topics).toEqual([]);
    expect(store.get().drafts[TOPIC_ID]).toMatchObject({ text: TYPED, phase: "ready" });
    // Check access: the explicit refresh reads the list online.
    desktop.on("topics", list(topic)).on("history", err(503, "daemon_unavailable"));
    await store.refresh(true);
    expect(store.authorized(room)).toBeDefined();
    expect(store.get().drafts[TOPIC_ID]).toMatchObject({ text: TYPED, phase: "ready" });
    // And it sends from there as any draft does.
    desktop.on("publish_topic", echo(TYPED.trim()));
    await store.send(room);
    expect(store.get().drafts[TOPIC_ID]).toBeUndefined();
  });

  it("keeps the request of a send whose outcome is open, so the message is still checked and resent with its key", async () => {
    const { store, desktop, room } = await typedIn();
    const draft = await unconfirmed(store, desktop, room);
    desktop.on("topics", list());
    await store.refresh();
    expect(store.get().drafts[TOPIC_ID]).toBe(draft);
    desktop.on("topics", list(topic));
    await store.refresh();
    expect(store.get().drafts[TOPIC_ID]).toBe(draft);
    desktop.on("history", ok({ items: [], message_deletion_revision: 0 }));
    await store.checkDraft(room);
    store.confirmResend(room, true);
    desktop.on("publish_topic", echo(TYPED.trim()));
    await store.send(room, true);
    const [first, again] = desktop.sent.filter((request) => request.op === "publish_topic");
    expect(again).toEqual(first);
  });

  it("lets the person discard the text of a room that is gone, whatever its phase", async () => {
    const { store, desktop, room } = await typedIn();
    await unconfirmed(store, desktop, room);
    store.discardDraft(room);
    expect(store.get().drafts[TOPIC_ID]).toBeDefined();
    desktop.on("topics", list());
    await store.refresh();
    store.discardDraft({ kind: "topic", id: TOPIC_ID });
    expect(store.get().drafts).toEqual({});
  });
});

describe("a session change", () => {
  it("keeps the drafts through a reset under the same session; a step in flight becomes uncertain", async () => {
    const { store, desktop, room } = await typedIn();
    desktop.hold("publish_topic");
    void store.send(room);
    await settle();
    const attempt = store.get().drafts[TOPIC_ID]?.attempt;
    expect(attempt).toBeDefined();
    desktop.on("contacts", err(503, "revocation_unconfirmed"));
    await store.call(store.scope!, { op: "contacts" }).catch(() => undefined);
    expect(store.get().notice).toBe("accessUnconfirmed");
    await desktop.release("publish_topic", echo(TYPED.trim()));
    desktop.on("contacts", list());
    await store.refresh();
    expect(store.get().drafts).toEqual({ [TOPIC_ID]: { text: TYPED, phase: "uncertain", visibility: "public", attempt } });
    expect(store.authorized(room)).toBeDefined();
  });

  it("keeps a draft whose send had not left yet editable through a reset", async () => {
    const { store, desktop, room } = await typedIn();
    desktop.hold("topics");
    void store.send(room);
    await settle();
    desktop.on("contacts", err(503, "revocation_unconfirmed"));
    await store.call(store.scope!, { op: "contacts" }).catch(() => undefined);
    await desktop.release("topics");
    desktop.on("contacts", list());
    await store.refresh();
    expect(store.get().drafts).toEqual({ [TOPIC_ID]: { text: TYPED, phase: "ready", visibility: "public" } });
    expect(desktop.sent.some((request) => request.op === "publish_topic")).toBe(false);
  });

  type Return = [name: string, account: string, signOut: boolean, kept: boolean];
  it.each<Return>([
    ["the same account signs in again: its drafts come back with their requests", ME, false, true],
    ["another account signs in: it sees none of them", makeId("usr", 2), false, false],
    ["the person signed out, then signs in again: they are gone", ME, true, false],
  ])("after the session ended, %s", async (_, account, signOut, kept) => {
    const { store, desktop, room } = await typedIn();
    const draft = await unconfirmed(store, desktop, room);
    if (signOut) {
      desktop.on("logout", ok(null));
      await store.logout();
    } else {
      desktop.on("contacts", err(401, "unauthorized"));
      await store.call(store.scope!, { op: "contacts" }).catch(() => undefined);
    }
    expect(store.get()).toMatchObject({ phase: "guest", drafts: {} });
    desktop.on("session", session("rev-2")).on("account", ok(accountAnswer(account))).on("contacts", list());
    await store.refresh();
    expect(store.get().account?.id).toBe(account);
    expect(store.get().drafts).toEqual(kept ? { [TOPIC_ID]: draft } : {});
  });

  it("never gives one account's drafts to a later session of the same account once another account was shown", async () => {
    const { store, desktop, room } = await typedIn();
    await unconfirmed(store, desktop, room);
    desktop.on("contacts", err(401, "unauthorized"));
    await store.call(store.scope!, { op: "contacts" }).catch(() => undefined);
    desktop.on("session", session("rev-2")).on("account", ok(accountAnswer(makeId("usr", 2)))).on("contacts", list());
    await store.refresh();
    desktop.on("session", session("rev-3")).on("account", ok(accountAnswer()));
    await store.refresh();
    expect(store.get().account?.id).toBe(ME);
    expect(store.get().drafts).toEqual({});
  });
});
