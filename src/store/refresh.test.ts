import { describe, expect, it } from "vitest";
import {
  accountAnswer,
  dmRecord,
  err,
  makeId,
  MemoryStorage,
  ok,
  REVISION,
  settle,
  signedInDesktop,
  signedInStore,
  storeOver,
  topicRecord,
} from "./testSupport";

describe("refresh", () => {
  it("shows the first picture from the cache before the first sync", async () => {
    const desktop = signedInDesktop();
    await signedInStore(desktop);
    const ops = desktop.ops();
    expect(ops.indexOf("account")).toBeLessThan(ops.indexOf("sync"));
    expect(desktop.sent.find((request) => request.op === "account")).toMatchObject({ snapshot: true, revision: REVISION });
    expect(desktop.sent.find((request) => request.op === "sync")).toEqual({ op: "sync", revision: REVISION });
  });

  it("does nothing signed-in without a session", async () => {
    const desktop = signedInDesktop().on("session", ok({ revision: null, version: "1" }));
    const store = storeOver(desktop);
    await store.refresh();
    expect(desktop.ops()).toEqual(["session"]);
  });

  it("runs exactly one explicit job after a background one for two explicit refreshes, and both settle with it", async () => {
    const desktop = signedInDesktop();
    const store = await signedInStore(desktop);
    desktop.hold("sync", 2);
    const background = store.refresh();
    await settle();
    const first = store.refresh(true);
    const second = store.refresh(true);
    await settle();
    expect(desktop.count("sync")).toBe(2);
    let settled = 0;
    void first.then(() => (settled += 1));
    void second.then(() => (settled += 1));
    await desktop.release("sync");
    await background;
    await settle();
    expect(desktop.count("sync")).toBe(3);
    expect(store.get().syncing).toBe(true);
    expect(settled).toBe(0);
    await desktop.release("sync");
    await Promise.all([first, second]);
    expect(desktop.count("sync")).toBe(3);
    expect(store.get().syncing).toBe(false);
  });

  it("lets a background refresh join an explicit job without clearing syncing", async () => {
    const desktop = signedInDesktop();
    const store = await signedInStore(desktop);
    desktop.hold("sync");
    const explicit = store.refresh(true);
    await settle();
    expect(store.get().syncing).toBe(true);
    const background = store.refresh();
    await settle();
    expect(store.get().syncing).toBe(true);
    expect(desktop.count("sync")).toBe(2);
    await desktop.release("sync");
    await Promise.all([explicit, background]);
    expect(store.get().syncing).toBe(false);
    expect(desktop.count("sync")).toBe(2);
  });

  it.each([
    ["explicit, account shown", true, true, "localUnavailable", "refreshFailed"],
    ["explicit, outdated runtime", true, true, "daemon_update_required", "updateRequired"],
    ["background, account shown", false, true, "localUnavailable", undefined],
    ["background, no account yet", false, false, "localUnavailable", "localUnavailable"],
  ])("a failed sync, %s", async (_name, explicit, accountShown, code, notice) => {
    const desktop = signedInDesktop();
    const store = accountShown ? await signedInStore(desktop) : storeOver(desktop);
    desktop.on("sync", err(503, code === "localUnavailable" ? "daemon_unavailable" : code));
    if (!accountShown) desktop.on("account", err(503, "daemon_unavailable"));
    await store.refresh(explicit);
    await settle();
    expect(store.get().notice).toBe(notice);
    expect(store.get().synced).toBe(false);
  });

  it("clears refreshFailed once a sync succeeds again", async () => {
    const desktop = signedInDesktop();
    const store = await signedInStore(desktop);
    desktop.on("sync", err(503, "daemon_unavailable"));
    await store.refresh(true);
    expect(store.get().notice).toBe("refreshFailed");
    desktop.on("sync", ok({ synced_at: "2025-01-01T00:00:01Z" }));
    await store.refresh();
    expect(store.get()).toMatchObject({ synced: true });
    expect(store.get().notice).toBeUndefined();
  });

  it("does not count a sync answer without a readable date", async () => {
    const desktop = signedInDesktop().on("sync", ok({ synced_at: "yesterday" }));
    const store = await signedInStore(desktop);
    expect(store.get().synced).toBe(false);
    expect(store.get().notice).toBeUndefined();
  });

  it.each([
    ["a gone account", err(404, "not_found")],
    ["another account", ok(accountAnswer(makeId("usr", 2)))],
  ])("ends the session on %s", async (_name, answer) => {
    const desktop = signedInDesktop();
    const store = await signedInStore(desktop);
    desktop.on("account", answer);
    await store.refresh();
    expect(store.get()).toMatchObject({ phase: "guest", notice: "sessionEnded" });
    expect(store.rejected).toBe(REVISION);
  });

  it("keeps the lists when the account read fails, and reads none", async () => {
    const desktop = signedInDesktop();
    const store = await signedInStore(desktop);
    desktop.on("account", err(503, "daemon_unavailable"));
    const before = desktop.count("topics");
    await store.refresh();
    expect(desktop.count("topics")).toBe(before);
    expect(store.get().account).toBeDefined();
    expect(store.get().workspaceLoadFailed).toBe(true);
  });

  it("drops an account answer that arrives after the session changed", async () => {
    const desktop = signedInDesktop().hold("account");
    const store = storeOver(desktop);
    const refreshing = store.refresh();
    await settle();
    desktop.on("session", ok({ revision: "R2", version: "1" }));
    await store.refreshSession();
    await desktop.release("account");
    expect(store.get().account).toBeUndefined();
    expect(store.scope?.revision).toBe("R2");
    await refreshing;
  });

  it("reads contacts and unread count, emptying them when gone and keeping a count that does not read", async () => {
    const desktop = signedInDesktop()
      .on("contacts", ok({ items: [{ id: makeId("usr", 5), display_name: "Jo", friendship: "friends" }, { id: "bad" }] }))
      .on("unread", ok({ unread_count: 4 }));
    const store = await signedInStore(desktop);
    expect(store.get().contacts.map((contact) => contact.name)).toEqual(["Jo"]);
    expect(store.get().loaded.contacts).toBe(true);
    expect(store.get().unread).toBe(4);
    desktop.on("unread", ok({})).on("contacts", err(503, "daemon_unavailable"));
    await store.refresh();
    expect(store.get().unread).toBe(4);
    expect(store.get().contacts).toHaveLength(1);
    desktop.on("unread", err(410, "gone")).on("contacts", err(404, "not_found"));
    await store.refresh();
    expect(store.get().unread).toBeNull();
    expect(store.get().contacts).toEqual([]);
  });

  const contact = (n: number, name = `Person ${n}`) => ({ id: makeId("usr", n), display_name: name, friendship: "friends" });
  it.each([
    { list: "topics", record: (n: number, name?: string) => topicRecord(n, name === undefined ? {} : { title: name }) },
    { list: "dms", record: (n: number, name?: string) => dmRecord(n, name === undefined ? {} : { other_display_name: name }) },
    { list: "contacts", record: contact },
  ] as const)("a refresh that reads the same $list keeps their objects; a changed record alone is new", async ({ list, record }) => {
    const desktop = signedInDesktop().on(list, ok({ items: [record(1), record(2)], has_more: false }));
    const store = await signedInStore(desktop);
    const first = store.get();
    await store.refresh();
    expect(store.get()[list]).toBe(first[list]);
    desktop.on(list, ok({ items: [record(1), record(2, "Renamed")], has_more: false }));
    await store.refresh();
    const [one, two] = store.get()[list];
    expect(one).toBe(first[list][0]);
    expect(two).not.toBe(first[list][1]);
    expect(two?.name).toBe("Renamed");
  });

  it("writes the denial set after a successful sync when the stored one was not trusted", async () => {
    const storage = new MemoryStorage();
    const desktop = signedInDesktop();
    await signedInStore(desktop, storage);
    expect(storage.items.get(`orvek.denied-rooms.${REVISION}`)).toBe("[]");
  });
});
