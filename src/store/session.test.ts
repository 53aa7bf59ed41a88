import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { DesktopStore } from "./desktopStore";
import {
  err,
  MemoryStorage,
  ok,
  REVISION,
  ScriptedDesktop,
  settle,
  signedInDesktop,
  signedInStore,
  storeOver,
  topicRecord,
} from "./testSupport";

const session = (revision: string | null, extra: Record<string, unknown> = {}) =>
  ok({ revision, signing_out: false, version: "1.0", ...extra });

function shown(store: DesktopStore) {
  const view = store.get();
  return {
    phase: view.phase,
    scope: store.scope?.revision ?? null,
    notice: view.notice ?? null,
    loginBusy: view.loginBusy,
    rejected: store.rejected ?? null,
    pending: store.logoutRevision ?? null,
  };
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date("2025-01-01T00:00:00Z"));
});
afterEach(() => {
  vi.useRealTimers();
});

describe("session phases", () => {
  // Each case starts from a store in a given situation, then the session
  // answers or a call fails; the table names the situation the page is in.
  type Case = [
    name: string,
    arrange: (desktop: ScriptedDesktop) => Promise<DesktopStore>,
    act: (store: DesktopStore, desktop: ScriptedDesktop) => Promise<unknown>,
    expected: Partial<ReturnType<typeof shown>>,
  ];

  const booting = async (desktop: ScriptedDesktop) => storeOver(desktop);
  const signedIn = async (desktop: ScriptedDesktop) => signedInStore(desktop);
  const guest = async (desktop: ScriptedDesktop) => {
    desktop.on("session", session(null));
    const store = storeOver(desktop);
    await store.refreshSession();
    return store;
  };
  const answer = (outcome: ReturnType<typeof ok>) => async (store: DesktopStore, desktop: ScriptedDesktop) => {
    desktop.on("session", outcome);
    await store.refreshSession();
  };
  const callFails = (status: number, code: string) => async (store: DesktopStore, desktop: ScriptedDesktop) => {
    desktop.on("contacts", err(status, code));
    await store.call(store.scope!, { op: "contacts" }).catch(() => undefined);
  };
  const signingOut = async (desktop: ScriptedDesktop) => {
    const store = await signedInStore(desktop);
    desktop.on("logout", err(503, "daemon_unavailable"));
    await store.logout();
    return store;
  };

  const cases: Case[] = [
    ["boot, nobody signed in: guest", booting, answer(session(null)), { phase: "guest", scope: null, notice: null }],
    ["boot, a session: workspace", booting, answer(session("R")), { phase: "workspace", scope: "R", notice: null }],
    ["boot, the session read fails", booting, answer(err(503, "daemon_unavailable")), { phase: "boot", notice: "sessionUnavailable" }],
    ["guest, the session read fails", guest, answer(err(503, "daemon_unavailable")), { phase: "guest", notice: "sessionUnavailable" }],
    ["guest, a session appears", guest, answer(session("R")), { phase: "workspace", scope: "R" }],
    [
      "guest, the runtime answers again after a failed read",
      async (desktop) => {
        const store = await guest(desktop);
        await answer(err(503, "daemon_unavailable"))(store, desktop);
        return store;
      },
      answer(session(null)),
      { phase: "guest", notice: null },
    ],
    ["workspace, the session is gone", signedIn, answer(session(null)), { phase: "guest", scope: null, notice: null }],
    ["workspace, another session", signedIn, answer(session("R2")), { phase: "workspace", scope: "R2" }],
    [
      "any, a sign-out of another revision is pending at the runtime",
      signedIn,
      answer(session("R2", { signing_out: true })),
      { phase: "signout", scope: null, notice: "logoutUnconfirmed", pending: "R2", loginBusy: false },
    ],
    ["workspace, a call answers 401", signedIn, callFails(401, "unauthorized"), { phase: "guest", notice: "sessionEnded", rejected: REVISION }],
    ["workspace, a call answers session_changed", signedIn, callFails(409, "session_changed"), { phase: "guest", notice: "sessionEnded", rejected: REVISION }],
    ["workspace, the session read answers 403", signedIn, answer(err(403, "forbidden")), { phase: "guest", notice: "sessionEnded", rejected: REVISION }],
    ["workspace, another session read failure", signedIn, answer(err(503, "daemon_unavailable")), { phase: "workspace", scope: REVISION, notice: null }],
    [
      "workspace, revocation unconfirmed",
      signedIn,
      callFails(503, "revocation_unconfirmed"),
      { phase: "workspace", scope: REVISION, notice: "accessUnconfirmed", rejected: null },
    ],
    ["workspace, logout unconfirmed", signedIn, callFails(500, "logout_unconfirmed"), { phase: "signout", notice: "logoutUnconfirmed", pending: REVISION, loginBusy: false }],
    [
      "workspace, sign-out confirmed",
      signedIn,
      async (store, desktop) => {
        desktop.on("logout", ok(null));
        await store.logout();
      },
      { phase: "guest", notice: null, rejected: REVISION, pending: null, loginBusy: false },
    ],
    ["signout, the session still names the pending revision", signingOut, answer(session(REVISION)), { phase: "signout", pending: REVISION, notice: "logoutUnconfirmed" }],
    ["signout, the session is gone", signingOut, answer(session(null)), { phase: "guest", pending: null, notice: null }],
    ["signout, another session", signingOut, answer(session("R2")), { phase: "workspace", scope: "R2", pending: null }],
  ];

  it.each(cases)("%s", async (_name, arrange, act, expected) => {
    const desktop = signedInDesktop();
    const store = await arrange(desktop);
    await act(store, desktop);
    await settle();
    expect(shown(store)).toMatchObject(expected);
  });

  it("keeps a refused revision signed out until a new session replaces it", async () => {
    const desktop = signedInDesktop();
    const store = await signedInStore(desktop);
    desktop.on("contacts", err(401, "unauthorized"));
    await store.call(store.scope!, { op: "contacts" }).catch(() => undefined);
    await store.refreshSession();
    expect(shown(store)).toMatchObject({ phase: "guest", rejected: REVISION, notice: "sessionEnded" });
    desktop.on("session", session("R2"));
    await store.refreshSession();
    expect(shown(store)).toMatchObject({ phase: "workspace", scope: "R2", rejected: null });
  });

  it("updates only the version when the session stays", async () => {
    const desktop = signedInDesktop();
    const store = await signedInStore(desktop);
    const scope = store.scope;
    const topics = store.get().topics;
    desktop.on("session", ok({ revision: REVISION, version: "1.1" }));
    await store.refreshSession();
    expect(store.scope).toBe(scope);
    expect(store.get().version).toBe("1.1");
    expect(store.get().topics).toBe(topics);
  });

  it("resets everything shown under the same revision when revocation is unconfirmed", async () => {
    const desktop = signedInDesktop().on("topics", ok({ items: [topicRecord(1)], has_more: false }));
    const store = await signedInStore(desktop);
    store.select("topic", store.get().topics[0]!.id);
    const before = store.scope;
    desktop.on("contacts", err(503, "revocation_unconfirmed"));
    await store.call(store.scope!, { op: "contacts" }).catch(() => undefined);
    expect(store.scope).not.toBe(before);
    expect(store.get()).toMatchObject({ phase: "workspace", topics: [], selected: {}, page: "home", notice: "accessUnconfirmed" });
    expect(store.get().account).toBeUndefined();
  });

  it.each([
    ["absent revision", { version: "1.0" }],
    ["empty revision", { revision: "", version: "1.0" }],
    ["version not a text", { revision: "R", version: 1 }],
  ])("reads a session answer with %s as invalid", async (_name, answerValue) => {
    const guestDesktop = new ScriptedDesktop().on("session", ok(answerValue));
    const guestStore = storeOver(guestDesktop);
    await guestStore.refreshSession();
    expect(shown(guestStore)).toMatchObject({ phase: "boot", notice: "sessionUnavailable" });

    const desktop = signedInDesktop();
    const store = await signedInStore(desktop);
    const scope = store.scope;
    desktop.on("session", ok(answerValue));
    await store.refreshSession();
    expect(store.scope).toBe(scope);
    expect(store.get().notice).toBeUndefined();
  });

  it("reads the session once at a time", async () => {
    const desktop = signedInDesktop().hold("session");
    const store = storeOver(desktop);
    const first = store.refreshSession();
    const second = store.refreshSession();
    expect(second).toBe(first);
    await desktop.release("session");
    await first;
    expect(desktop.count("session")).toBe(1);
    await store.refreshSession();
    expect(desktop.count("session")).toBe(2);
  });

  it("drops a session answer that arrives after the session changed", async () => {
    const desktop = signedInDesktop();
    const store = await signedInStore(desktop);
    desktop.hold("session").on("session", session("R2"));
    const reading = store.refreshSession();
    desktop.on("logout", ok(null));
    await store.logout();
    await desktop.release("session");
    await reading;
    expect(shown(store)).toMatchObject({ phase: "guest", rejected: REVISION });
  });
});

describe("sign-in", () => {
  async function guestStore(desktop = new ScriptedDesktop()) {
    desktop.on("session", session(null));
    const store = storeOver(desktop, new MemoryStorage());
    await store.refreshSession();
    return store;
  }
  const grant = (code = "ABCD-1234", interval = 5, expires = 600) => ok({ code, interval, expires_in: expires });

  it("shows the code with its deadline", async () => {
    const desktop = new ScriptedDesktop().on("begin_login", grant());
    const store = await guestStore(desktop);
    await store.beginLogin();
    expect(store.get().challenge).toEqual({ code: "ABCD-1234", interval: 5, expires_in: 600, deadline: Date.now() + 600_000 });
    expect(store.get().loginBusy).toBe(false);
  });

  it.each([
    ["interval 0", grant("ABCD", 0)],
    ["a code of 129 units", grant("x".repeat(129))],
    ["an empty code", grant("")],
    ["a lifetime that is not finite", ok({ code: "A", interval: 5, expires_in: "600" })],
  ])("refuses a grant with %s", async (_name, answer) => {
    const desktop = new ScriptedDesktop().on("begin_login", answer);
    const store = await guestStore(desktop);
    await store.beginLogin();
    expect(store.get().challenge).toBeUndefined();
    expect(store.get().loginNotice).toBe("localUnavailable");
  });

  it("begins only as a guest that is not busy", async () => {
    const desktop = signedInDesktop().on("begin_login", grant());
    const store = await signedInStore(desktop);
    await store.beginLogin();
    expect(desktop.count("begin_login")).toBe(0);
  });

  it.each<[string, ReturnType<typeof ok>, { interval?: number; notice?: string; challenge: boolean }]>([
    ["authorization_pending", err(400, "authorization_pending"), { interval: 5, notice: undefined, challenge: true }],
    ["slow_down", err(400, "slow_down"), { interval: 10, notice: undefined, challenge: true }],
    ["expired_token", err(400, "expired_token"), { notice: "codeExpired", challenge: false }],
    ["access_denied", err(400, "access_denied"), { notice: "codeExpired", challenge: false }],
    ["invalid_device_code", err(400, "invalid_device_code"), { notice: "codeExpired", challenge: false }],
    ["daemon_update_required", err(426, "daemon_update_required"), { interval: 5, notice: "updateRequired", challenge: true }],
    ["an answer other than null", ok(true), { interval: 5, notice: "localUnavailable", challenge: true }],
    ["an empty object", ok({}), { interval: 5, notice: "localUnavailable", challenge: true }],
  ])("a poll answered %s", async (_name, answer, expected) => {
    const desktop = new ScriptedDesktop().on("begin_login", grant()).on("poll_login", answer);
    const store = await guestStore(desktop);
    await store.beginLogin();
    await store.pollLogin();
    const view = store.get();
    expect(view.challenge !== undefined).toBe(expected.challenge);
    if (expected.interval !== undefined) expect(view.challenge?.interval).toBe(expected.interval);
    expect(view.loginNotice).toBe(expected.notice);
  });

  it("slows down twice by ten seconds in all and keeps the deadline", async () => {
    const desktop = new ScriptedDesktop().on("begin_login", grant()).on("poll_login", err(400, "slow_down"));
    const store = await guestStore(desktop);
    await store.beginLogin();
    const deadline = store.get().challenge!.deadline;
    await store.pollLogin();
    await store.pollLogin();
    expect(store.get().challenge).toMatchObject({ interval: 15, deadline });
  });

  it("does not poll past the deadline", async () => {
    const desktop = new ScriptedDesktop().on("begin_login", grant("A", 5, 10));
    const store = await guestStore(desktop);
    await store.beginLogin();
    vi.setSystemTime(Date.now() + 10_000);
    await store.pollLogin();
    expect(desktop.count("poll_login")).toBe(0);
    expect(store.get()).toMatchObject({ loginNotice: "codeExpired" });
    expect(store.get().challenge).toBeUndefined();
  });

  it("shows the new session once the poll is granted", async () => {
    const desktop = new ScriptedDesktop().on("begin_login", grant()).on("poll_login", ok(null));
    const store = await guestStore(desktop);
    await store.beginLogin();
    desktop.on("session", session("R-new"));
    await store.pollLogin();
    expect(shown(store)).toMatchObject({ phase: "workspace", scope: "R-new" });
    expect(store.get().challenge).toBeUndefined();
  });

  it("shows the new session through a session read that begins after the grant", async () => {
    const desktop = new ScriptedDesktop().on("begin_login", grant()).on("poll_login", ok(null));
    const store = await guestStore(desktop);
    await store.beginLogin();
    // A background read was asked before the grant; it still answers nobody.
    desktop.hold("session");
    void store.refresh();
    const polling = store.pollLogin();
    await settle();
    desktop.on("session", session("R-new"));
    await desktop.release("session", session(null));
    await polling;
    expect(shown(store)).toMatchObject({ phase: "workspace", scope: "R-new" });
    expect(store.get().loginNotice).toBeUndefined();
  });

  it("never polls a code again once its poll succeeded", async () => {
    const desktop = new ScriptedDesktop().on("begin_login", grant()).on("poll_login", ok(null), err(400, "invalid_device_code"));
    const store = await guestStore(desktop);
    await store.beginLogin();
    // The session is not there yet when the grant is read back.
    await store.pollLogin();
    await store.pollLogin();
    expect(desktop.count("poll_login")).toBe(1);
    expect(store.get().loginNotice).toBeUndefined();
    desktop.on("session", session("R-new"));
    await store.pollLogin();
    expect(shown(store)).toMatchObject({ phase: "workspace", scope: "R-new" });
    expect(desktop.count("poll_login")).toBe(1);
  });

  it("never calls a granted code expired: at its deadline the code goes without a notice and the session is read again", async () => {
    const desktop = new ScriptedDesktop().on("begin_login", grant("A", 5, 10)).on("poll_login", ok(null));
    const store = await guestStore(desktop);
    await store.beginLogin();
    const code = store.get().challenge;
    vi.setSystemTime(Date.now() + 6_000);
    // Granted, but the session cannot be read yet.
    desktop.on("session", err(503, "daemon_unavailable"));
    await store.pollLogin();
    expect(store.get().challenge).toBe(code);
    const reads = desktop.count("session");
    // The next tick comes at the deadline, and the runtime still cannot say.
    vi.setSystemTime(Date.now() + 4_000);
    await store.pollLogin();
    expect(store.get().loginNotice).not.toBe("codeExpired");
    expect(store.get().challenge).toBeUndefined();
    expect(desktop.count("session")).toBe(reads + 1);
    expect(desktop.count("poll_login")).toBe(1);
    // The regular refresh then shows the session.
    desktop.on("session", session("R-new"));
    await store.refresh();
    expect(shown(store)).toMatchObject({ phase: "workspace", scope: "R-new" });
  });

  it("ignores a poll answer for a code that was cancelled meanwhile", async () => {
    const desktop = new ScriptedDesktop().on("begin_login", grant()).on("poll_login", err(400, "access_denied")).on("cancel_login", ok(null));
    const store = await guestStore(desktop);
    await store.beginLogin();
    desktop.hold("poll_login");
    const polling = store.pollLogin();
    await store.cancelLogin();
    await desktop.release("poll_login");
    await polling;
    expect(store.get().loginNotice).toBeUndefined();
  });

  it("cancels by removing the code before the native side answers", async () => {
    const desktop = new ScriptedDesktop().on("begin_login", grant()).hold("cancel_login").on("cancel_login", err(503, "daemon_unavailable"));
    const store = await guestStore(desktop);
    await store.beginLogin();
    const cancelling = store.cancelLogin();
    expect(store.get().challenge).toBeUndefined();
    expect(store.get().loginBusy).toBe(true);
    await desktop.release("cancel_login");
    await cancelling;
    expect(store.get()).toMatchObject({ loginBusy: false, loginNotice: "localUnavailable" });
  });

  it("refreshes when a cancel finds a session", async () => {
    const desktop = new ScriptedDesktop().on("begin_login", grant()).on("cancel_login", err(409, "session_changed"));
    const store = await guestStore(desktop);
    await store.beginLogin();
    desktop.on("session", session("R"));
    await store.cancelLogin();
    expect(shown(store)).toMatchObject({ phase: "workspace", scope: "R" });
  });

  it("opens the approval page and says so when the browser fails", async () => {
    const desktop = new ScriptedDesktop().on("begin_login", grant()).on("open_login", err(500, "browser_unavailable"));
    const store = await guestStore(desktop);
    await store.beginLogin();
    await store.openLogin();
    expect(store.get().loginNotice).toBe("browserUnavailable");
    desktop.on("open_login", ok(null)).hold("open_login");
    const opening = store.openLogin();
    expect(store.get().loginNotice).toBeUndefined();
    await desktop.release("open_login");
    await opening;
    expect(store.get().loginNotice).toBeUndefined();
  });

  // The runtime still holds a session the page refused earlier (a call
  // answered 401). Sign-in is refused because a session exists; the page
  // must then show that session instead of returning to the sign-in page.
  it.each([
    ["begin_login", async (store: DesktopStore) => store.beginLogin()],
    [
      "poll_login",
      async (store: DesktopStore, desktop: ScriptedDesktop) => {
        desktop.on("begin_login", grant());
        desktop.hold("begin_login");
        const begun = store.beginLogin();
        await desktop.release("begin_login");
        await begun;
        await store.pollLogin();
      },
    ],
  ])("shows the session the runtime holds when %s says session_changed after a refusal", async (op, act) => {
    const desktop = signedInDesktop();
    const store = await signedInStore(desktop);
    desktop.on("contacts", err(401, "unauthorized"));
    await store.call(store.scope!, { op: "contacts" }).catch(() => undefined);
    expect(shown(store)).toMatchObject({ phase: "guest", rejected: REVISION });
    desktop.on("contacts", ok({ items: [], has_more: false }));
    desktop.on(op, err(409, "session_changed"));
    await act(store, desktop);
    await settle();
    expect(shown(store)).toMatchObject({ phase: "workspace", scope: REVISION, rejected: null });
    // Refused again only when a call refuses it again.
    desktop.on("contacts", err(401, "unauthorized"));
    await store.call(store.scope!, { op: "contacts" }).catch(() => undefined);
    expect(shown(store)).toMatchObject({ phase: "guest", rejected: REVISION });
  });
});

describe("sign-out", () => {
  it("does nothing while another step runs", async () => {
    const desktop = signedInDesktop().hold("logout").on("logout", ok(null));
    const store = await signedInStore(desktop);
    const first = store.logout();
    await store.logout();
    expect(desktop.count("logout")).toBe(1);
    await desktop.release("logout");
    await first;
  });

  it.each([
    ["an answer other than null", ok({}), "logoutUnconfirmed"],
    ["a failure", err(503, "daemon_unavailable"), "logoutUnconfirmed"],
    ["an outdated runtime", err(426, "daemon_update_required"), "updateRequired"],
  ])("stays in signout after %s and may try again with the same revision", async (_name, answer, notice) => {
    const desktop = signedInDesktop().on("logout", answer);
    const store = await signedInStore(desktop);
    await store.logout();
    expect(shown(store)).toMatchObject({ phase: "signout", notice, loginBusy: false, pending: REVISION });
    desktop.on("logout", ok(null));
    await store.logout();
    expect(desktop.last("logout")).toEqual({ op: "logout", revision: REVISION });
    expect(shown(store)).toMatchObject({ phase: "guest", rejected: REVISION });
  });

  it("shows signingOut while the request runs", async () => {
    const desktop = signedInDesktop().hold("logout").on("logout", ok(null));
    const store = await signedInStore(desktop);
    const out = store.logout();
    expect(shown(store)).toMatchObject({ phase: "signout", notice: "signingOut", loginBusy: true });
    await desktop.release("logout");
    await out;
  });
});

describe("shell_ready", () => {
  it("reports once per distinct document and revision, and again after a failed send", async () => {
    const desktop = signedInDesktop().hold("session");
    const store = storeOver(desktop);
    store.shellReady(store.get(), "3");
    store.shellReady(store.get(), "3");
    const refreshing = store.refresh();
    await desktop.release("session");
    await refreshing;
    store.shellReady(store.get(), "3");
    store.shellReady({ ...store.get() }, "3");
    expect(desktop.sent.filter((request) => request.op === "shell_ready")).toEqual([
      { op: "shell_ready", document: "3", revision: null },
      { op: "shell_ready", document: "3", revision: REVISION },
    ]);
    desktop.on("shell_ready", err(503, "window_unavailable"));
    store.set({});
    store.shellReady(store.get(), "4");
    await settle();
    store.shellReady(store.get(), "4");
    expect(desktop.count("shell_ready")).toBe(4);
  });

  it("reports the pending sign-out's revision", async () => {
    const desktop = signedInDesktop().on("logout", err(503, "daemon_unavailable"));
    const store = await signedInStore(desktop);
    await store.logout();
    store.shellReady(store.get(), "1");
    expect(desktop.last("shell_ready")).toEqual({ op: "shell_ready", document: "1", revision: REVISION });
  });
});

describe("openHelp and errorNotice", () => {
  it("answers whether the help page opened", async () => {
    const desktop = new ScriptedDesktop().on("open_help", ok(null));
    const store = storeOver(desktop);
    await expect(store.openHelp("contacts")).resolves.toBe(true);
    desktop.on("open_help", err(500, "browser_unavailable"));
    await expect(store.openHelp("agent_cli_setup")).resolves.toBe(false);
    expect(desktop.last("open_help")).toEqual({ op: "open_help", target: "agent_cli_setup" });
  });

  it.each([
    [{ status: 426, code: "daemon_update_required" }, "updateRequired"],
    [{ status: 503, code: "daemon_unavailable" }, "localUnavailable"],
    ["text", "localUnavailable"],
  ])("%j gives %s", (error, key) => {
    expect(storeOver(new ScriptedDesktop()).errorNotice(error)).toBe(key);
  });
});
