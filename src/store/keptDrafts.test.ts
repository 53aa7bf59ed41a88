// Nothing the person typed is lost, and nothing is shown under another
// account: a draft outlives its room's removal, a reset of the view and the
// end of a session, and it comes back (with the request of a send whose
// outcome is open) when the room, or the same account confirmed online,
// does. Only the person's own acts remove it.

import { describe, expect, it } from "vitest";
import type { Room } from "../model";
import type { DesktopStore } from "./desktopStore";
import { goneRooms, placed, rejoinedDraft, unsentDrafts, usedKeptText, type KeptDraft } from "./keptDrafts";
import {
  accountAnswer,
  dmRecord,
  err,
  makeId,
  ME,
  ok,
  type Outcome,
  type ScriptedDesktop,
  settle,
  signedInDesktop,
  signedInStore,
  topicRecord,
} from "./testSupport";
import type { Draft, KeptText } from "./viewState";

const TYPED = "  my words \n";
const OTHER = makeId("usr", 2);
const TOPIC_ID = makeId("topic", 1);
const TOPIC_2 = makeId("topic", 2);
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

/** Account reads: `cached` answers the runtime's cached picture, `online` the service itself. */
function accounts(desktop: ScriptedDesktop, cached: Outcome, online: Outcome = cached): ScriptedDesktop {
  return desktop.on("account", (request) => ((request as { snapshot?: boolean }).snapshot === false ? online : cached));
}

/** The next session the runtime holds, of `cached` and `online` accounts. */
async function nextSession(store: DesktopStore, desktop: ScriptedDesktop, revision: string, cached: Outcome, online = cached) {
  accounts(desktop.on("session", session(revision)), cached, online);
  await store.refresh();
}

/** A call answers `status`: 401 ends the session, 503 "revocation_unconfirmed" resets its view. */
async function callAnswers(store: DesktopStore, desktop: ScriptedDesktop, outcome: Outcome) {
  desktop.on("contacts", outcome);
  await store.call(store.scope!, { op: "contacts" }).catch(() => undefined);
  desktop.on("contacts", list());
}
const ended = err(401, "unauthorized");
const unconfirmedAccess = err(503, "revocation_unconfirmed");
const unreachable = err(503, "daemon_unavailable");

/** A signed-in store with topics 1 and 2 listed and topic 1 open, with `text` typed in it. */
async function typedIn(text = TYPED): Promise<{ store: DesktopStore; desktop: ScriptedDesktop; room: Room }> {
  const desktop = signedInDesktop().on("topics", list(topic, topicRecord(2)));
  const store = await signedInStore(desktop);
  const room = store.get().topics[0]!;
  store.select("topic", room.id);
  store.editDraft(room, { text });
  await settle();
  return { store, desktop, room };
}

/** The draft's send was not confirmed: it is `uncertain` with its request. */
async function unconfirmed(store: DesktopStore, desktop: ScriptedDesktop, room: Room) {
  desktop.on("publish_topic", err(503, "request_unconfirmed"));
  await store.send(room);
  const draft = store.get().drafts[room.id];
  expect(draft).toMatchObject({ phase: "uncertain", attempt: { op: "publish_topic", text: TYPED.trim() } });
  return draft!;
}

/** Every text the view holds: the rooms' own drafts and those kept beside them. */
function shownTexts(store: DesktopStore): string[] {
  const view = store.get();
  return [...Object.values(view.drafts).map((draft) => draft.text), ...view.keptTexts.map((text) => text.draft.text)].sort();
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
    expect(store.get().topics.map((listed) => listed.id)).not.toContain(TOPIC_ID);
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
    await callAnswers(store, desktop, unconfirmedAccess);
    expect(store.get().notice).toBe("accessUnconfirmed");
    await desktop.release("publish_topic", echo(TYPED.trim()));
    await store.refresh();
    expect(store.get().drafts).toEqual({ [TOPIC_ID]: { text: TYPED, phase: "uncertain", visibility: "public", attempt } });
    expect(store.authorized(room)).toBeDefined();
  });

  it("keeps a draft whose send had not left yet editable through a reset", async () => {
    const { store, desktop, room } = await typedIn();
    desktop.hold("topics");
    void store.send(room);
    await settle();
    await callAnswers(store, desktop, unconfirmedAccess);
    await desktop.release("topics");
    await store.refresh();
    // The person pressed Send and nothing left: the draft says so.
    expect(store.get().drafts).toEqual({ [TOPIC_ID]: { text: TYPED, phase: "ready", visibility: "public", error: "sendInterrupted" } });
    expect(desktop.sent.some((request) => request.op === "publish_topic")).toBe(false);
  });

  type Return = [name: string, account: string, signOut: boolean, kept: boolean];
  it.each<Return>([
    ["the same account signs in again: its drafts come back with their requests", ME, false, true],
    ["another account signs in: it sees none of them", OTHER, false, false],
    ["the person signed out, discarding them, then signs in again: they are gone", ME, true, false],
  ])("after the session ended, %s", async (_, account, signOut, kept) => {
    const { store, desktop, room } = await typedIn();
    const draft = await unconfirmed(store, desktop, room);
    if (signOut) {
      desktop.on("logout", ok(null));
      await store.logout(true);
    } else {
      await callAnswers(store, desktop, ended);
    }
    expect(store.get()).toMatchObject({ phase: "guest", drafts: {} });
    await nextSession(store, desktop, "rev-2", ok(accountAnswer(account)));
    expect(store.get().account?.id).toBe(account);
    expect(store.get().drafts).toEqual(kept ? { [TOPIC_ID]: draft } : {});
  });
});

describe("kept drafts and the account they were typed for", () => {
  type Confirmation = [name: string, restored: boolean, online: Outcome];
  it.each<Confirmation>([
    ["the runtime's cache still names the first account, the service another", false, ok(accountAnswer(OTHER))],
    ["the service cannot be asked yet", false, unreachable],
    ["the service names the same account", true, ok(accountAnswer())],
  ])("after a new sign-in, %s: restored %s", async (_, restored, online) => {
    const { store, desktop, room } = await typedIn();
    const draft = await unconfirmed(store, desktop, room);
    await callAnswers(store, desktop, ended);
    const shownDrafts: unknown[] = [];
    store.subscribe(() => {
      if (Object.keys(store.get().drafts).length > 0) shownDrafts.push(store.get().drafts);
    });
    // A new session: the first account read comes from the cache, which still names the first account.
    await nextSession(store, desktop, "rev-2", ok(accountAnswer()), online);
    expect(store.get().account?.id).toBe(ME);
    expect(store.get().drafts).toEqual(restored ? { [TOPIC_ID]: draft } : {});
    if (!restored) expect(shownDrafts).toEqual([]);
    expect(desktop.sent.some((request) => request.op === "account" && (request as { snapshot?: boolean }).snapshot === false)).toBe(true);
  });

  it("asks the service whose session it is once per session, and again only until it answers", async () => {
    const desktop = accounts(signedInDesktop(), ok(accountAnswer()), unreachable);
    const store = await signedInStore(desktop);
    const online = () => desktop.sent.filter((request) => request.op === "account" && (request as { snapshot?: boolean }).snapshot === false).length;
    const unanswered = online();
    expect(unanswered).toBeGreaterThan(0);
    accounts(desktop, ok(accountAnswer()));
    await store.refresh();
    await store.refresh();
    await store.refresh();
    expect(online()).toBe(unanswered + 1);
  });

  it("never shows the words typed in a session whose account no online read named, in any other session", async () => {
    const desktop = accounts(signedInDesktop().on("topics", list(topic)), ok(accountAnswer()), unreachable);
    const store = await signedInStore(desktop);
    store.editDraft(store.get().topics[0]!, { text: "whose words?" });
    await callAnswers(store, desktop, ended);
    await nextSession(store, desktop, "rev-2", ok(accountAnswer()));
    expect(store.get().account?.id).toBe(ME);
    expect(shownTexts(store)).toEqual([]);
    expect(store.keptDrafts.map((kept) => [kept.revision, kept.account, kept.draft.text])).toEqual([["rev-1", undefined, "whose words?"]]);
  });
});

describe("a gone room's kept draft", () => {
  const gone = (store: DesktopStore, kind: "topic" | "dm") => {
    const view = store.get();
    const [listed, loaded] = kind === "topic" ? [view.topics, view.loaded.topics] : [view.dms, view.loaded.dms];
    return goneRooms(view, loaded ? listed : undefined, kind);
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
    expect(gone(store, kind).map((room) => [room.id, room.name])).toEqual([[id, name]]);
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
    await callAnswers(store, desktop, unconfirmedAccess);
    desktop.on("topics", list());
    await store.refresh();
    expect(gone(store, "topic").map((room) => room.name)).toEqual(["Topic 1"]);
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

describe("a sign-out", () => {
  type Path = [name: string, kept: boolean, end: (store: DesktopStore, desktop: ScriptedDesktop) => Promise<unknown>];
  const paths: Path[] = [
    [
      "confirmed by the person, answered after a session read that found nobody",
      false,
      async (store, desktop) => {
        desktop.hold("logout");
        const out = store.logout(true);
        await settle();
        desktop.on("session", session(null));
        await store.refreshSession();
        await desktop.release("logout", ok(null));
        await out;
      },
    ],
    [
      "confirmed by the person, failed, then a session read that found nobody",
      false,
      async (store, desktop) => {
        desktop.on("logout", err(503, "daemon_unavailable"));
        await store.logout(true);
        desktop.on("session", session(null));
        await store.refreshSession();
      },
    ],
    [
      "not asked here, pending at the runtime, then a session read that found nobody",
      true,
      async (store, desktop) => {
        desktop.on("session", ok({ revision: "rev-1", signing_out: true, version: "1.0" }));
        await store.refreshSession();
        expect(store.get().phase).toBe("signout");
        desktop.on("session", session(null));
        await store.refreshSession();
      },
    ],
    [
      "never asked: the session ended elsewhere",
      true,
      async (store, desktop) => {
        desktop.on("session", session(null));
        await store.refreshSession();
      },
    ],
  ];

  it.each(paths)("%s: the drafts are kept %s", async (_, kept, end) => {
    const { store, desktop, room } = await typedIn();
    const draft = await unconfirmed(store, desktop, room);
    await end(store, desktop);
    expect(store.get()).toMatchObject({ phase: "guest", drafts: {} });
    await nextSession(store, desktop, "rev-2", ok(accountAnswer()));
    expect(store.get().account?.id).toBe(ME);
    expect(store.get().drafts).toEqual(kept ? { [TOPIC_ID]: draft } : {});
  });

  it("discards what its session shows, not the drafts of an earlier session still waiting for their account", async () => {
    const { store, desktop } = await typedIn("OLD WORDS");
    await callAnswers(store, desktop, ended);
    // Signed in again, but the service cannot be asked whose session it is.
    await nextSession(store, desktop, "rev-2", ok(accountAnswer()), unreachable);
    store.editDraft(store.get().topics[1]!, { text: "NEW WORDS" });
    desktop.on("logout", ok(null));
    await store.logout(true);
    await nextSession(store, desktop, "rev-3", ok(accountAnswer()));
    expect(store.get().account?.id).toBe(ME);
    expect(shownTexts(store)).toEqual(["OLD WORDS"]);
  });
});

describe("the person's acts on a kept text", () => {
  const draft = (text: string, fields: Partial<Draft> = {}): Draft => ({ text, phase: "ready", ...fields });
  const kept = (key: string, roomId: string, text: string): KeptDraft => ({ key, roomId, draft: draft(text), revision: "rev-1" });
  const view = (drafts: Record<string, Draft>, keptTexts: KeptText[] = []) => ({ drafts, keptTexts });

  it.each<[name: string, own: Draft | undefined, composer: string, beside: string[]]>([
    ["a room without a draft takes it", undefined, "OLD", []],
    ["a room whose draft holds only blanks takes it", draft("  "), "OLD", []],
    ["a room with words keeps them and the kept text stands beside", draft("NEW"), "NEW", ["OLD"]],
    ["a room whose send is in flight keeps it running", draft("NEW", { phase: "sending" }), "NEW", ["OLD"]],
  ])("given back: %s", (_, own, composer, beside) => {
    const next = placed(view(own ? { [TOPIC_ID]: own } : {}), [kept("k1", TOPIC_ID, "OLD")]);
    expect(next.drafts[TOPIC_ID]?.text).toBe(composer);
    expect(next.keptTexts.map((text) => text.draft.text)).toEqual(beside);
  });

  it.each<[name: string, own: Draft | undefined, composer: string | undefined, beside: string[]]>([
    ["an empty composer takes it", undefined, "OLD", []],
    ["an editable draft changes places with it", draft("NEW"), "OLD", ["NEW"]],
    ["a draft whose outcome is open keeps its place", draft("NEW", { phase: "uncertain" }), undefined, ["OLD"]],
  ])("used: %s", (_, own, composer, beside) => {
    const before = view(own ? { [TOPIC_ID]: own } : {}, [{ key: "k1", roomId: TOPIC_ID, draft: draft("OLD") }]);
    const next = usedKeptText(before, "k1", () => "k2");
    expect(next?.drafts[TOPIC_ID]?.text).toBe(composer);
    expect((next ?? before).keptTexts.map((text) => text.draft.text)).toEqual(beside);
  });

  it("uses and discards kept texts through the store", async () => {
    const { store, desktop, room } = await typedIn("OLD WORDS");
    await callAnswers(store, desktop, ended);
    await nextSession(store, desktop, "rev-2", ok(accountAnswer()), unreachable);
    store.editDraft(store.get().topics[0]!, { text: "NEW WORDS" });
    accounts(desktop, ok(accountAnswer()));
    await store.refresh();
    const [beside] = store.get().keptTexts;
    expect(beside?.draft.text).toBe("OLD WORDS");
    store.useKeptText(beside!.key);
    expect(store.get().drafts[room.id]?.text).toBe("OLD WORDS");
    expect(store.get().keptTexts.map((text) => text.draft.text)).toEqual(["NEW WORDS"]);
    store.discardKeptText(store.get().keptTexts[0]!.key);
    expect(shownTexts(store)).toEqual(["OLD WORDS"]);
  });
});

describe("a room re-joined with another membership", () => {
  const rejoined = topicRecord(1, { participation_updated_at: "2025-03-01T00:00:00Z" });
  type Way = [name: string, leave: (store: DesktopStore, desktop: ScriptedDesktop) => Promise<unknown>];
  const ways: Way[] = [
    ["while it is listed", async () => undefined],
    ["after it left the list", (store, desktop) => (desktop.on("topics", list()), store.refresh())],
  ];

  it.each<[name: string, before: Draft, after: Draft]>([
    ["only typed: as it was", { text: "t", phase: "ready" }, { text: "t", phase: "ready" }],
    ["refused: editable, not sent here", { text: "t", phase: "blocked", error: "sendingBlocked" }, { text: "t", phase: "ready", error: "rejoinedNotSent" }],
    ["pressed Send, nothing left: editable, not sent here", { text: "t", phase: "sending" }, { text: "t", phase: "ready", error: "rejoinedNotSent" }],
    [
      "its outcome open: may have been sent, to be checked first",
      { text: "t", phase: "checked", attempt: { op: "send", kind: "dm", id: makeId("conv", 1), text: "t", key: "k" } },
      { text: "t", phase: "uncertain", error: "rejoinedMaybeSent" },
    ],
    [
      "re-joined once more before it was checked: still may have been sent",
      { text: "t", phase: "checked", error: "rejoinedMaybeSent" },
      { text: "t", phase: "uncertain", error: "rejoinedMaybeSent" },
    ],
  ])("a draft %s", (_, before, after) => {
    expect(rejoinedDraft(before)).toEqual(after);
  });

  it.each(ways)("%s keeps the text, and a message that may have been sent is checked and warned about before a second one", async (_, leave) => {
    const { store, desktop, room } = await typedIn();
    const draft = await unconfirmed(store, desktop, room);
    await leave(store, desktop);
    desktop.on("topics", list(rejoined, topicRecord(2)));
    await store.refresh();
    const listed = store.get().topics[0]!;
    expect(listed.membershipSince).toBe("2025-03-01T00:00:00Z");
    expect(store.get().drafts[TOPIC_ID]).toEqual({ text: TYPED, phase: "uncertain", visibility: "public", error: "rejoinedMaybeSent" });
    // Send is no click away: nothing leaves before the conversation was read and the warning answered.
    desktop.on("publish_topic", echo(TYPED.trim()));
    await store.send(listed);
    expect(desktop.count("publish_topic")).toBe(1);
    desktop.on("history", ok({ items: [], message_deletion_revision: 0 }));
    await store.checkDraft(listed);
    store.confirmResend(listed, true);
    await store.send(listed, true);
    const posts = desktop.sent.filter((request) => request.op === "publish_topic") as Array<{ key?: string }>;
    expect(posts).toHaveLength(2);
    expect(posts[1]?.key).not.toBe(draft.attempt?.key);
    expect(store.get().drafts[TOPIC_ID]).toBeUndefined();
  });
});

describe("what each of these paths once lost or showed to another account", () => {
  it("drafts waiting for their account survive a reset of the next session, and both come back", async () => {
    const { store, desktop } = await typedIn("OLD WORDS");
    await callAnswers(store, desktop, ended);
    await nextSession(store, desktop, "rev-2", ok(accountAnswer()), err(503, "daemon_unavailable"));
    store.editDraft(store.get().topics[1]!, { text: "NEW WORDS" });
    await callAnswers(store, desktop, unconfirmedAccess);
    accounts(desktop, ok(accountAnswer()));
    await store.refresh();
    expect(store.get().drafts[TOPIC_ID]?.text).toBe("OLD WORDS");
    expect(store.get().drafts[TOPIC_2]?.text).toBe("NEW WORDS");
  });

  it("a kept draft and a new one in the same room both stay within reach, the open send's request with the kept one", async () => {
    const { store, desktop, room } = await typedIn();
    const old = await unconfirmed(store, desktop, room);
    await callAnswers(store, desktop, ended);
    await nextSession(store, desktop, "rev-2", ok(accountAnswer()), unreachable);
    store.editDraft(store.get().topics[0]!, { text: "NEW WORDS" });
    accounts(desktop, ok(accountAnswer()));
    await store.refresh();
    expect(store.get().drafts[TOPIC_ID]).toMatchObject({ text: "NEW WORDS", phase: "ready" });
    expect(store.get().keptTexts).toEqual([{ key: expect.any(String), roomId: TOPIC_ID, draft: old }]);
  });

  it("words typed in another account's session under the cached picture of the first stay that account's", async () => {
    // The first account signed in and out: the runtime's cache still names it.
    const { store, desktop } = await typedIn();
    await callAnswers(store, desktop, ended);
    // The next session is another account's: the cache names the first, the service the other.
    desktop.hold("sync");
    const refreshing = nextSession(store, desktop, "rev-2", ok(accountAnswer()), ok(accountAnswer(OTHER)));
    await settle();
    expect(store.get().account?.id).toBe(ME);
    store.editDraft(store.get().topics[0]!, { text: "B's words" });
    // The sync ends, the cache names the other account: the picture shown was stale, the session is refused.
    accounts(desktop, ok(accountAnswer(OTHER)));
    await desktop.release("sync");
    await refreshing;
    expect(store.get().phase).toBe("guest");
    await nextSession(store, desktop, "rev-3", ok(accountAnswer()));
    expect(store.get().account?.id).toBe(ME);
    expect(shownTexts(store)).toEqual([TYPED]);
    // The other account, back and confirmed, finds its words.
    await nextSession(store, desktop, "rev-4", ok(accountAnswer(OTHER)));
    expect(shownTexts(store)).toEqual(["B's words"]);
  });

  it("a sign-out the person confirmed, followed at once by another session of the same account, gives nothing back", async () => {
    const { store, desktop, room } = await typedIn();
    await unconfirmed(store, desktop, room);
    desktop.hold("logout");
    const out = store.logout(true);
    await settle();
    await nextSession(store, desktop, "rev-2", ok(accountAnswer()));
    await desktop.release("logout", ok(null));
    await out;
    await store.refresh();
    expect(store.get().phase).toBe("workspace");
    expect(shownTexts(store)).toEqual([]);
    expect(store.keptDrafts).toEqual([]);
  });

  it("a sign-out with unsent text waits for the person's yes; only that discards it", async () => {
    const dm = dmRecord(7);
    const { store, desktop } = await typedIn();
    desktop.on("dms", list(dm));
    await store.refresh();
    store.editDraft(store.get().dms[0]!, { text: "to Person 7" });
    desktop.on("logout", ok(null));
    await store.logout();
    expect(desktop.count("logout")).toBe(0);
    expect(store.get().phase).toBe("workspace");
    expect(unsentDrafts(store.get()).map(({ room, text }) => [room?.name, text])).toEqual([
      ["Topic 1", TYPED],
      ["Person 7", "to Person 7"],
    ]);
    await store.logout(true);
    expect(desktop.count("logout")).toBe(1);
    await nextSession(store, desktop, "rev-2", ok(accountAnswer()));
    expect(shownTexts(store)).toEqual([]);
  });

  it("another account's session between two of the first account's keeps its words for it", async () => {
    const { store, desktop } = await typedIn("OLD WORDS");
    await nextSession(store, desktop, "rev-2", ok(accountAnswer(OTHER)));
    expect(shownTexts(store)).toEqual([]);
    await nextSession(store, desktop, "rev-3", ok(accountAnswer()));
    expect(store.get().drafts[TOPIC_ID]?.text).toBe("OLD WORDS");
  });
});
