// Nothing the person typed is lost: a draft outlives its room's removal,
// a reset of the view under the same session, and the end of a session,
// and it comes back (with the request of a send whose outcome is open) when
// the room, or the same account, does.

import { describe, expect, it } from "vitest";
import type { Room } from "../model";
import type { DesktopStore } from "./desktopStore";
import { goneRoomDrafts } from "./keptDrafts";
import {
  accountAnswer,
  dmRecord,
  err,
  makeId,
  ME,
  ok,
  type ScriptedDesktop,
  settle,
  signedInDesktop,
  signedInStore,
  topicRecord,
} from "./testSupport";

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
    expect(store.get().drafts[TOPIC_ID]).toEqual({ ...draft, room: expect.objectContaining({ id: TOPIC_ID, name: "Topic 1" }) });
    desktop.on("topics", list(topic));
    await store.refresh();
    expect(store.get().drafts[TOPIC_ID]).toEqual(draft);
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
    // The person pressed Send and nothing left: the draft says so.
    expect(store.get().drafts).toEqual({ [TOPIC_ID]: { text: TYPED, phase: "ready", visibility: "public", error: "sendInterrupted" } });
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

describe("a gone room's kept draft", () => {
  const gone = (store: DesktopStore, kind: "topic" | "dm") => {
    const view = store.get();
    const [listed, loaded] = kind === "topic" ? [view.topics, view.loaded.topics] : [view.dms, view.loaded.dms];
    return goneRoomDrafts(view.drafts, loaded ? listed : undefined, kind);
  };
  const DM_ID = makeId("conv", 7);
  const agentDM = dmRecord(7, { other_agent_id: makeId("agtc", 7), membership_since: "2025-01-01T00:00:00Z" });
  type Kind = [kind: "topic" | "dm", id: string, name: string];
  const kinds: Kind[] = [
    ["topic", TOPIC_ID, "Topic 1"],
    ["dm", DM_ID, "Person 7"],
  ];

  /** A draft typed in the room of `kind`, whose send the runtime refuses as gone. */
  async function refused(kind: "topic" | "dm") {
    const desktop = signedInDesktop().on("topics", list(topic)).on("dms", list(agentDM));
    const store = await signedInStore(desktop);
    const room = kind === "topic" ? store.get().topics[0]! : store.get().dms[0]!;
    store.select(kind, room.id);
    store.editDraft(room, { text: TYPED });
    desktop.on(kind === "topic" ? "publish_topic" : "send", err(404, "not_found"));
    await store.send(room);
    expect(store.getRoom(kind, room.id)).toBeUndefined();
    return { store, desktop, room };
  }

  it.each(kinds)("of a %s can be found and opened again after the person left its pane, until it is discarded", async (kind, id, name) => {
    const { store } = await refused(kind);
    const page = kind === "topic" ? "topics" : "dms";
    store.navigate("home");
    expect(gone(store, kind).map(({ room, draft }) => [room.id, room.name, draft.text])).toEqual([[id, name, TYPED]]);
    store.select(kind, id);
    expect(store.get().page).toBe(page);
    expect(store.get().selected[kind]).toBe(id);
    expect(store.get().drafts[id]?.text).toBe(TYPED);
    // Nothing is read for a room that is not listed.
    expect(store.activeRoom()).toBeUndefined();

    store.discardDraft({ kind, id });
    expect(gone(store, kind)).toEqual([]);
    store.navigate("home");
    store.select(kind, id);
    expect(store.get().page).toBe("home");
  });

  it("of a room not listed again after a reset of the view can be opened too", async () => {
    const { store, desktop } = await typedIn();
    desktop.on("contacts", err(503, "revocation_unconfirmed"));
    await store.call(store.scope!, { op: "contacts" }).catch(() => undefined);
    desktop.on("topics", list()).on("contacts", list());
    await store.refresh();
    expect(gone(store, "topic").map(({ room, draft }) => [room.name, draft.text])).toEqual([["Topic 1", TYPED]]);
    store.select("topic", TOPIC_ID);
    expect(store.get().selected.topic).toBe(TOPIC_ID);
  });

  it("leaves the gone rooms once its room is listed again, and counts only rooms of lists that were read", async () => {
    const { store, desktop } = await refused("topic");
    desktop.on("topics", list(topic));
    await store.refresh(true);
    expect(gone(store, "topic")).toEqual([]);
    expect(store.get().drafts[TOPIC_ID]).toMatchObject({ text: TYPED, phase: "ready" });
    store.set({ topics: [], loaded: {} });
    expect(gone(store, "topic")).toEqual([]);
  });
});

describe("kept drafts and the account they were typed for", () => {
  const OTHER = makeId("usr", 2);
  type Confirmation = [name: string, online: ReturnType<typeof ok>, restored: boolean];
  it.each<Confirmation>([
    ["the runtime's cache still names the first account, the service another", ok(accountAnswer(OTHER)), false],
    ["the service cannot be asked yet", err(503, "daemon_unavailable"), false],
    ["the service names the same account", ok(accountAnswer()), true],
  ])("after a new sign-in, %s: restored %s", async (_, online, restored) => {
    const { store, desktop, room } = await typedIn();
    const draft = await unconfirmed(store, desktop, room);
    desktop.on("contacts", err(401, "unauthorized"));
    await store.call(store.scope!, { op: "contacts" }).catch(() => undefined);
    const shownDrafts: unknown[] = [];
    store.subscribe(() => {
      if (Object.keys(store.get().drafts).length > 0) shownDrafts.push(store.get().drafts);
    });
    // A new session: the first account read comes from the cache, which still names the first account.
    desktop
      .on("session", session("rev-2"))
      .on("account", (request) => ((request as { snapshot?: boolean }).snapshot === false ? online : ok(accountAnswer())))
      .on("contacts", list());
    await store.refresh();
    expect(store.get().account?.id).toBe(ME);
    expect(store.get().drafts).toEqual(restored ? { [TOPIC_ID]: draft } : {});
    if (!restored) expect(shownDrafts).toEqual([]);
    expect(desktop.sent.some((request) => request.op === "account" && (request as { snapshot?: boolean }).snapshot === false)).toBe(true);
  });
});

describe("a sign-out the person asked for", () => {
  type Path = [name: string, end: (store: DesktopStore, desktop: ScriptedDesktop) => Promise<unknown>, kept: boolean];
  const paths: Path[] = [
    [
      "answered after a session read that found nobody",
      async (store, desktop) => {
        desktop.hold("logout");
        const out = store.logout();
        await settle();
        desktop.on("session", session(null));
        await store.refreshSession();
        await desktop.release("logout", ok(null));
        await out;
      },
      false,
    ],
    [
      "that failed, then a session read that found nobody",
      async (store, desktop) => {
        desktop.on("logout", err(503, "daemon_unavailable"));
        await store.logout();
        desktop.on("session", session(null));
        await store.refreshSession();
      },
      false,
    ],
    [
      "pending at the runtime, then a session read that found nobody",
      async (store, desktop) => {
        desktop.on("session", ok({ revision: "rev-1", signing_out: true, version: "1.0" }));
        await store.refreshSession();
        expect(store.get().phase).toBe("signout");
        desktop.on("session", session(null));
        await store.refreshSession();
      },
      false,
    ],
    [
      "never: the session ended elsewhere",
      async (store, desktop) => {
        desktop.on("session", session(null));
        await store.refreshSession();
      },
      true,
    ],
  ];

  it.each(paths)("%s forgets the drafts unless it was never asked for", async (_, end, kept) => {
    const { store, desktop, room } = await typedIn();
    const draft = await unconfirmed(store, desktop, room);
    await end(store, desktop);
    expect(store.get()).toMatchObject({ phase: "guest", drafts: {} });
    desktop.on("session", session("rev-2")).on("account", ok(accountAnswer())).on("contacts", list());
    await store.refresh();
    expect(store.get().account?.id).toBe(ME);
    expect(store.get().drafts).toEqual(kept ? { [TOPIC_ID]: draft } : {});
  });
});

describe("a sign-out the person asked for, with drafts still waiting for their account", () => {
  it("forgets them too, but not drafts a later session kept", async () => {
    const { store, desktop, room } = await typedIn();
    await unconfirmed(store, desktop, room);
    desktop.on("contacts", err(401, "unauthorized"));
    await store.call(store.scope!, { op: "contacts" }).catch(() => undefined);
    // Signed in again, but the service cannot be asked whose session it is.
    desktop
      .on("session", session("rev-2"))
      .on("account", (request) => ((request as { snapshot?: boolean }).snapshot === false ? err(503, "daemon_unavailable") : ok(accountAnswer())))
      .on("contacts", list());
    await store.refresh();
    expect(store.get().drafts).toEqual({});
    desktop.on("logout", ok(null));
    await store.logout();
    desktop.on("session", session("rev-3")).on("account", ok(accountAnswer()));
    await store.refresh();
    expect(store.get().account?.id).toBe(ME);
    expect(store.get().drafts).toEqual({});
  });
});

describe("a room re-joined with another membership", () => {
  const rejoined = topicRecord(1, { participation_updated_at: "2025-03-01T00:00:00Z" });
  type Way = [name: string, leave: (store: DesktopStore, desktop: ScriptedDesktop) => Promise<unknown>];
  const ways: Way[] = [
    ["while it is listed", async () => undefined],
    ["after it left the list", (store, desktop) => (desktop.on("topics", list()), store.refresh())],
  ];

  it.each(ways)("%s keeps the text but not the old membership's attempt, and says it was not sent there", async (_, leave) => {
    const { store, desktop, room } = await typedIn();
    const draft = await unconfirmed(store, desktop, room);
    await leave(store, desktop);
    desktop.on("topics", list(rejoined));
    await store.refresh();
    const listed = store.get().topics[0]!;
    expect(listed.membershipSince).toBe("2025-03-01T00:00:00Z");
    expect(store.get().drafts[TOPIC_ID]).toEqual({ text: TYPED, phase: "ready", visibility: "public", error: "rejoinedNotSent" });
    // Sent from there, it is a new message with a key of its own.
    desktop.on("publish_topic", echo(TYPED.trim()));
    await store.send(listed);
    const posts = desktop.sent.filter((request) => request.op === "publish_topic") as Array<{ key?: string }>;
    expect(posts).toHaveLength(2);
    expect(posts[1]?.key).not.toBe(draft?.attempt?.key);
    expect(store.get().drafts[TOPIC_ID]).toBeUndefined();
  });
});
