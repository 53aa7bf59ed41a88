// Random sequences of what a person and the world do to drafts: typing in
// rooms; sessions of the same account, of another, and of one the service
// cannot be asked about; outages and revocations that cannot be confirmed;
// sign-outs asked for and not; rooms leaving and being joined again; sends
// that succeed, are refused, end uncertain or are cut off by a session
// change. After every step, every typed text is in exactly one place, or
// was sent, or the person removed it; no text is ever shown in a session of
// another account, nor sent from one, and a message the service may hold
// is never offered for a plain Send. At the end, each account signs in
// again and finds its words: all it typed in sessions the service named as
// its own (the words of a session no online read named are held for that
// session alone). A seeded generator makes every run the same, so a failure
// reproduces: its message names the seed and the steps it took.

import { describe, it } from "vitest";
import type { DesktopRequest } from "../desktop/requests";
import type { Room } from "../model";
import type { DesktopStore } from "./desktopStore";
import { unsentDrafts } from "./keptDrafts";
import { accountAnswer, err, makeId, ok, type Outcome, settle, signedInDesktop, storeOver, topicRecord } from "./testSupport";

const A = makeId("usr", 1);
const B = makeId("usr", 2);
const ROOMS = [1, 2, 3];
const SEQUENCES = 300;
const STEPS = 50;

/** A small seeded generator (mulberry32): the same seed, the same sequence. */
function generator(seed: number) {
  let state = seed >>> 0;
  const next = (): number => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return {
    below: (n: number): number => Math.floor(next() * n),
    pick<T>(items: readonly T[]): T {
      return items[Math.floor(next() * items.length)]!;
    },
  };
}

/** Picks one of the choices, each as often as its weight says. */
function weighted<T>(choices: ReadonlyArray<readonly [T, number]>): (random: ReturnType<typeof generator>) => T {
  const bag = choices.flatMap(([choice, weight]) => Array<T>(weight).fill(choice));
  return (random) => random.pick(bag);
}

type SendOutcome = "sent" | "refused" | "uncertain";
type SessionChange = "sameAccount" | "otherAccount" | "unconfirmedAccount" | "revoked" | "revocationUnconfirmed" | "endedElsewhere" | "signOut";

/** What the runtime and the service behind it hold, answering the page as they would. */
class World {
  readonly owners = new Map<string, string>();
  current: string | null = null;
  /** The account the runtime's cache names: it follows a session only after a sync. */
  cache: string | undefined;
  outage = false;
  /** Only the service's account read fails: the session cannot be confirmed, the rest works. */
  accountDown = false;
  /** Revisions the service no longer accepts. */
  readonly revoked = new Set<string>();
  /** The next signed-in call is answered 503 "revocation_unconfirmed". */
  resetNext = false;
  listed = new Set(ROOMS);
  memberships = new Map(ROOMS.map((n) => [n, "2025-01-01T00:00:00Z"]));
  nextSend: SendOutcome = "sent";
  /** Posted messages by idempotency key: their text and the account that posted them. */
  readonly posts = new Map<string, { text: string; account: string }>();
  private revisions = 0;
  private sequence = 0;

  readonly desktop = signedInDesktop();

  constructor() {
    const signedIn = (answer: (request: DesktopRequest & { revision?: string | null; snapshot?: boolean }) => Outcome) =>
      (request: DesktopRequest) => {
        const call = request as DesktopRequest & { revision?: string | null; snapshot?: boolean };
        if (call.revision !== this.current || this.revoked.has(call.revision ?? "")) return err(401, "session_changed");
        if (this.resetNext) {
          this.resetNext = false;
          return err(503, "revocation_unconfirmed");
        }
        return answer(call);
      };
    const online = (answer: () => Outcome) => (this.outage ? err(503, "daemon_unavailable") : answer());
    const owner = () => this.owners.get(this.current ?? "")!;
    this.desktop
      .on("session", () => ok({ revision: this.current, signing_out: false, version: "1.0" }))
      .on("logout", (request) => {
        if ((request as { revision?: string }).revision === this.current) this.current = null;
        return ok(null);
      })
      .on("sync", signedIn(() => online(() => ((this.cache = owner()), ok({ synced_at: "2025-01-01T00:00:00Z" })))))
      .on(
        "account",
        signedIn((request) =>
          request.snapshot !== false && this.cache !== undefined
            ? ok(accountAnswer(this.cache))
            : this.accountDown
              ? err(503, "daemon_unavailable")
              : online(() => ok(accountAnswer(owner()))),
        ),
      )
      .on(
        "topics",
        signedIn((request) => {
          const rooms = ROOMS.filter((n) => this.listed.has(n)).map((n) => topicRecord(n, { participation_updated_at: this.memberships.get(n) }));
          return request.snapshot === false ? online(() => ok({ items: rooms, has_more: false })) : ok({ items: rooms, has_more: false });
        }),
      )
      .on("history", signedIn(() => ok({ items: [], message_deletion_revision: 0 })))
      .on("contacts", signedIn(() => ok({ items: [], has_more: false })))
      .on(
        "publish_topic",
        signedIn((request) => {
          const post = request as unknown as { id: string; text: string; key: string };
          if (this.outage) return err(503, "daemon_unavailable");
          if (this.nextSend === "refused") return err(400, "invalid_reply_target");
          const known = this.posts.get(post.key);
          if (known === undefined) this.posts.set(post.key, { text: post.text, account: owner() });
          if (this.nextSend === "uncertain") return err(503, "request_unconfirmed");
          this.sequence += 1;
          return ok({
            conversation_id: topicRecord(Number.parseInt(post.id.slice(-8), 16)).conversation_id,
            message_id: makeId("msg", this.sequence),
            sequence: this.sequence,
            actor_name: "Someone",
            actor_type: "human",
            actor_id: known?.account ?? owner(),
            payload: { text: known?.text ?? post.text },
          });
        }),
      );
  }

  /** A new session of `account` is stored. */
  signIn(account: string): void {
    this.revisions += 1;
    this.current = `rev-${this.revisions}`;
    this.owners.set(this.current, account);
  }
}

/** Where a typed text stands in the model of the person's acts. */
interface Typed {
  readonly account: string;
  readonly revision: string;
  /** The person removed it: edited it away, discarded it, or signed out discarding it. */
  removed: boolean;
}

/** One random sequence; a broken rule throws, naming the seed and the steps taken. */
async function runSequence(seed: number): Promise<void> {
  const random = generator(seed);
  const world = new World();
  world.signIn(A);
  const store: DesktopStore = storeOver(world.desktop);
  await store.refresh();
  await settle();
  const typed = new Map<string, Typed>();
  const confirmedRevisions = new Set<string>();
  const steps: string[] = [];
  let words = 0;

  const fail = (what: string): never => {
    throw new Error(`seed ${seed}: ${what}\nsteps:\n  ${steps.join("\n  ")}`);
  };

  /** Every text the page holds, with where it is. */
  const places = (): Array<{ text: string; shown: boolean }> => [
    ...Object.values(store.get().drafts).map((draft) => ({ text: draft.text, shown: true })),
    ...store.get().keptTexts.map((text) => ({ text: text.draft.text, shown: true })),
    ...store.keptDrafts.map((kept) => ({ text: kept.draft.text, shown: false })),
  ];

  const check = (): void => {
    const confirmed = store.confirmedAccount;
    if (confirmed !== undefined) {
      if (world.owners.get(confirmed.revision) !== confirmed.account) fail(`the page took ${confirmed.revision} for another account's`);
      confirmedRevisions.add(confirmed.revision);
    }
    const counts = new Map<string, number>();
    const shownTo = store.scope === undefined ? undefined : world.owners.get(store.scope.revision);
    for (const { text, shown } of places()) {
      if (text.trim() === "") continue;
      counts.set(text, (counts.get(text) ?? 0) + 1);
      const record = typed.get(text);
      if (record === undefined) fail(`the page holds a text nobody typed: ${text}`);
      if (shown && record!.account !== shownTo) fail(`${text} of ${record!.account} is shown in a session of ${shownTo ?? "nobody"}`);
    }
    for (const [text, record] of typed) {
      const count = counts.get(text) ?? 0;
      const posted = [...world.posts.values()].some((post) => post.text === text);
      if (record.removed ? count !== 0 : posted ? count > 1 : count !== 1) {
        fail(`${text} is in ${count} places (removed by the person: ${record.removed}, posted: ${posted})`);
      }
    }
    for (const post of world.posts.values()) {
      if (typed.get(post.text)?.account !== post.account) fail(`${post.text} was posted by ${post.account}, not by the account that typed it`);
    }
    // A message the service may hold is never called unsent, nor offered for
    // a plain Send: an editable draft of it says only why a send was refused.
    for (const draft of [...Object.values(store.get().drafts), ...store.get().keptTexts.map((text) => text.draft)]) {
      if (draft.phase !== "ready" || ![...world.posts.values()].some((post) => post.text === draft.text.trim())) continue;
      if (draft.error === undefined || draft.error === "rejoinedNotSent" || draft.error === "sendInterrupted") {
        fail(`${draft.text} was posted but its draft is ready to send, saying ${draft.error ?? "nothing"}`);
      }
    }
  };

  const roomOf = (n: number): Room | undefined => store.get().topics.find((room) => room.id === makeId("topic", n));

  const type = (n: number): void => {
    const room = roomOf(n);
    const scope = store.scope;
    if (room === undefined || scope === undefined || store.authorized(room) === undefined) return;
    const before = store.get().drafts[room.id];
    if (before !== undefined && before.phase !== "ready") return;
    words += 1;
    const text = `w${words}`;
    store.editDraft(room, { text });
    if (store.get().drafts[room.id]?.text !== text) return;
    typed.set(text, { account: world.owners.get(scope.revision)!, revision: scope.revision, removed: false });
    if (before !== undefined && typed.has(before.text)) typed.get(before.text)!.removed = true;
  };

  const changeSession = async (change: SessionChange): Promise<void> => {
    const last = world.current === null ? A : world.owners.get(world.current)!;
    switch (change) {
      case "sameAccount":
        world.signIn(last);
        break;
      case "otherAccount":
        world.signIn(last === A ? B : A);
        break;
      case "unconfirmedAccount":
        if (random.below(3) === 0) world.outage = true;
        else world.accountDown = true;
        world.signIn(random.below(4) === 0 ? (last === A ? B : A) : last);
        break;
      case "revoked":
        if (world.current !== null) world.revoked.add(world.current);
        break;
      case "revocationUnconfirmed":
        world.resetNext = true;
        break;
      case "endedElsewhere":
        world.current = null;
        break;
      case "signOut": {
        await store.logout();
        const unsent = unsentDrafts(store.get());
        if (unsent.length === 0 || store.get().phase !== "workspace") break;
        for (const { text } of unsent) typed.get(text)!.removed = true;
        await store.logout(true);
        break;
      }
    }
    if (random.below(3) !== 0) {
      await store.refresh();
      return;
    }
    // The first picture of a session comes from the runtime's cache; while
    // the sync that renews it is out, the person types.
    world.desktop.hold("sync");
    const refreshing = store.refresh();
    await settle();
    steps.push("  typed while the sync was out");
    type(random.pick(ROOMS));
    world.desktop.unhold("sync");
    if (world.desktop.heldOps().includes("sync")) await world.desktop.release("sync");
    await refreshing;
  };

  const send = async (n: number, outcome: SendOutcome, cutOff: SessionChange | undefined): Promise<void> => {
    const room = roomOf(n);
    if (room === undefined) return;
    world.nextSend = outcome;
    if (cutOff === undefined) {
      await store.send(room);
      return;
    }
    world.desktop.hold("publish_topic");
    const sending = store.send(room);
    await settle();
    await changeSession(cutOff);
    world.desktop.unhold("publish_topic");
    if (world.desktop.heldOps().includes("publish_topic")) await world.desktop.release("publish_topic");
    await sending;
  };

  const checkAndResend = async (n: number, outcome: SendOutcome): Promise<void> => {
    const room = roomOf(n);
    if (room === undefined) return;
    await store.checkDraft(room);
    if (store.get().drafts[room.id]?.phase !== "checked") return;
    store.confirmResend(room, true);
    world.nextSend = outcome;
    await store.send(room, true);
  };

  const discard = (n: number): void => {
    const draft = store.get().drafts[makeId("topic", n)];
    if (draft === undefined) return;
    store.discardDraft({ kind: "topic", id: makeId("topic", n) });
    if (store.get().drafts[makeId("topic", n)] === undefined && typed.has(draft.text)) typed.get(draft.text)!.removed = true;
  };

  const actOnKept = (use: boolean): void => {
    const texts = store.get().keptTexts;
    if (texts.length === 0) return;
    const chosen = random.pick(texts);
    if (use) store.useKeptText(chosen.key);
    else {
      store.discardKeptText(chosen.key);
      typed.get(chosen.draft.text)!.removed = true;
    }
  };

  // Weighted so that the paths where texts meet come often: a new session of
  // the same account while the service is out of reach, typing in the few
  // rooms there are, and sends cut off by a session change.
  const changes = weighted<SessionChange>([
    ["sameAccount", 4],
    ["otherAccount", 2],
    ["unconfirmedAccount", 4],
    ["revoked", 1],
    ["revocationUnconfirmed", 3],
    ["endedElsewhere", 1],
    ["signOut", 2],
  ]);
  const signIns = weighted<SessionChange>([
    ["sameAccount", 3],
    ["otherAccount", 1],
    ["unconfirmedAccount", 3],
  ]);
  const outcomes: SendOutcome[] = ["sent", "refused", "uncertain"];
  for (let step = 0; step < STEPS; step += 1) {
    const n = random.pick(ROOMS);
    const roll = random.below(100);
    if (roll < 28) {
      steps.push(`type in ${n}`);
      type(n);
    } else if (roll < 42) {
      const outcome = random.pick(outcomes);
      const cutOff = random.below(4) === 0 ? changes(random) : undefined;
      steps.push(`send in ${n}: ${outcome}${cutOff ? `, cut off by ${cutOff}` : ""}`);
      await send(n, outcome, cutOff);
    } else if (roll < 48) {
      const outcome = random.pick(outcomes);
      steps.push(`check and send again in ${n}: ${outcome}`);
      await checkAndResend(n, outcome);
    } else if (roll < 52) {
      steps.push(`discard in ${n}`);
      discard(n);
    } else if (roll < 58) {
      const use = random.below(3) !== 0;
      steps.push(use ? "use a kept text" : "discard a kept text");
      actOnKept(use);
    } else if (roll < 78) {
      // Signed out, the next thing that happens to the session is a sign-in.
      const change = store.scope === undefined ? signIns(random) : changes(random);
      steps.push(`session: ${change}`);
      await changeSession(change);
    } else if (roll < 87) {
      const back = world.outage || world.accountDown;
      world.outage = !back;
      world.accountDown = false;
      steps.push(back ? "service back" : "outage");
      await store.refresh();
    } else if (roll < 93) {
      const gone = random.below(2) === 0;
      if (gone) {
        if (world.listed.has(3)) world.listed.delete(3);
        else world.listed.add(3);
        steps.push(world.listed.has(3) ? "topic 3 listed again" : "topic 3 leaves");
      } else {
        world.memberships.set(2, `2025-0${2 + random.below(8)}-01T00:00:00Z`);
        steps.push("topic 2 joined again");
      }
      await store.refresh(true);
    } else {
      steps.push("refresh");
      await store.refresh();
    }
    await settle();
    check();
  }

  // Each account signs in again with the service in reach, and finds its words.
  world.outage = false;
  world.accountDown = false;
  world.listed = new Set(ROOMS);
  for (const account of [A, B]) {
    // A session may first show the cached picture of the account before, or
    // be reset; a person signs in again, or waits for the next refresh.
    const settled = () =>
      store.get().phase === "workspace" && store.get().account?.id === account && store.confirmedAccount?.revision === store.scope?.revision;
    for (let attempt = 0; attempt < 4 && !settled(); attempt += 1) {
      const shown = store.get().phase === "workspace" && store.get().account?.id === account;
      if (!shown || world.owners.get(world.current ?? "") !== account) world.signIn(account);
      await store.refresh();
      await settle();
    }
    if (!settled()) fail(`${account} could not sign in again`);
    steps.push(`${account === A ? "A" : "B"} signs in again`);
    check();
    const shown = new Set(places().filter((place) => place.shown).map((place) => place.text));
    for (const [text, record] of typed) {
      if (record.removed || record.account !== account || !confirmedRevisions.has(record.revision)) continue;
      const posted = [...world.posts.values()].some((post) => post.text === text);
      if (!shown.has(text) && !(posted && !places().some((place) => place.text === text))) {
        const held = store.keptDrafts.find((kept) => kept.draft.text === text);
        fail(`${text} of ${record.revision} is out of its account's reach (held for ${held?.revision}/${held?.account}, shown ${store.scope?.revision}/${store.get().account?.id})`);
      }
    }
  }
}

describe("kept drafts under random sequences of typing, sessions, outages, sign-outs and sends", () => {
  it(`keeps every text in one place of its own account over ${SEQUENCES} seeded sequences`, async () => {
    for (let seed = 1; seed <= SEQUENCES; seed += 1) await runSequence(seed);
  }, 120_000);
});
