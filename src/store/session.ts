// The session life cycle: which revision the page shows, the phases, device
// sign-in and sign-out, and the shell_ready report. Every transition except
// a version-only update goes through `changeSession`, which voids all work
// in flight by replacing the identity tokens.

import type { DirectRequest, HelpTarget } from "../desktop/requests";
import { normalizeError } from "../desktop/errors";
import type { SessionScope } from "../desktop/sessionCalls";
import type { TextKey } from "../i18n";
import { invalidResponse } from "../model/errors";
import { parseLoginGrant, parseSessionStatus } from "../model/session";
import type { DesktopStore } from "./desktopStore";
import { discardSessionDrafts, giveBackDrafts, keepDrafts } from "./keptDraftSteps";
import { unsentDrafts } from "./keptDrafts";
import { newCatalogs, newToken } from "./tokens";
import { initialViewState, type Phase, type ViewPatch } from "./viewState";

/** Sends a life-cycle operation directly; a send function that throws counts as a rejection. */
async function sendDirect(store: DesktopStore, request: DirectRequest): Promise<unknown> {
  return store.ipc(request);
}

export function errorNotice(error: unknown): "updateRequired" | "localUnavailable" {
  return normalizeError(error).code === "daemon_update_required" ? "updateRequired" : "localUnavailable";
}

export function changeSession(
  store: DesktopStore,
  revision: string | undefined,
  version: string,
  notice: TextKey | undefined,
  phase: Phase = revision === undefined ? "guest" : "workspace",
): void {
  keepDrafts(store);
  const denied = revision === undefined ? new Set<string>() : store.restoreDenials(revision);
  store.roomsRequireOnline = denied === undefined;
  store.scope = revision === undefined ? undefined : { revision };
  store.inboxJob = undefined;
  store.sessionEpoch = newToken();
  store.requests.clear();
  store.timeouts.clear();
  store.roster = newToken();
  store.deviceWrite = false;
  store.rosterRequiresOnline = false;
  store.selection = newToken();
  store.catalogs = newCatalogs();
  store.roomEpochs.clear();
  store.addedRooms.clear();
  store.grantedChallenge = undefined;
  store.set({
    ...initialViewState(version, phase),
    account: undefined,
    settings: undefined,
    challenge: undefined,
    loginNotice: undefined,
    inboxSource: undefined,
    denied: denied ?? new Set(),
    notice,
    loginBusy: phase === "signout",
  });
  giveBackDrafts(store);
}

/** Ends the scope when it is still the one shown; its revision then counts as signed out. */
export function reject(store: DesktopStore, scope: SessionScope): void {
  if (scope !== store.scope) return;
  store.rejected = scope.revision;
  store.changeSession(undefined, store.view.version, "sessionEnded");
}

export function lockSignout(store: DesktopStore, revision: string, version: string): void {
  store.logoutRevision = revision;
  store.changeSession(undefined, version, "logoutUnconfirmed", "signout");
  store.set({ loginBusy: false });
}

/** One session read at a time; a second caller gets the running one. */
export function refreshSession(store: DesktopStore): Promise<void> {
  if (store.sessionJob !== undefined) return store.sessionJob;
  const job = readSession(store).finally(() => {
    if (store.sessionJob === job) store.sessionJob = undefined;
  });
  store.sessionJob = job;
  return job;
}

async function readSession(store: DesktopStore): Promise<void> {
  const epoch = store.sessionEpoch;
  try {
    const status = parseSessionStatus(await sendDirect(store, { op: "session" }));
    if (store.sessionEpoch !== epoch) return;
    if (status.signing_out && status.revision !== null && store.logoutRevision !== status.revision) {
      store.lockSignout(status.revision, status.version);
      return;
    }
    if (store.logoutRevision !== undefined) {
      if (status.revision === store.logoutRevision) return;
      store.logoutRevision = undefined;
    }
    const shown = status.revision === store.rejected ? null : status.revision;
    const current = store.scope?.revision ?? null;
    const phase = store.view.phase;
    if (phase === "boot" || phase === "signout" || current !== shown) {
      if (shown !== null) store.rejected = undefined;
      store.changeSession(shown ?? undefined, status.version);
    } else {
      // The runtime answered: a notice that it could not be asked is over.
      const patch: ViewPatch = {
        ...(status.version !== store.view.version ? { version: status.version } : {}),
        ...(store.view.notice === "sessionUnavailable" ? { notice: undefined } : {}),
      };
      if (Object.keys(patch).length > 0) store.set(patch);
    }
  } catch (failure) {
    if (store.sessionEpoch !== epoch) return;
    const error = normalizeError(failure);
    if (store.scope !== undefined) {
      if (error.status === 401 || error.status === 403) store.reject(store.scope);
    } else if (store.logoutRevision === undefined) {
      store.set({ notice: "sessionUnavailable" });
    }
  }
}

export function shellReady(store: DesktopStore, view: unknown, document: string): void {
  if (view !== store.view) return;
  const revision = store.logoutRevision ?? store.scope?.revision ?? null;
  if (store.ready !== undefined && store.ready.document === document && store.ready.revision === revision) return;
  const report = { document, revision };
  store.ready = report;
  sendDirect(store, { op: "shell_ready", document, revision }).catch(() => {
    if (store.ready === report) store.ready = undefined;
  });
}

export async function beginLogin(store: DesktopStore): Promise<void> {
  if (store.view.phase !== "guest" || store.view.loginBusy || store.scope !== undefined) return;
  const epoch = store.sessionEpoch;
  store.set({ loginBusy: true, loginNotice: undefined, notice: undefined });
  try {
    const grant = parseLoginGrant(await sendDirect(store, { op: "begin_login" }));
    if (store.sessionEpoch === epoch) {
      store.set({ challenge: { ...grant, deadline: Date.now() + grant.expires_in * 1000 } });
    }
  } catch (failure) {
    const error = normalizeError(failure);
    if (store.sessionEpoch === epoch) {
      store.set({ loginNotice: errorNotice(error) });
      if (error.code === "session_changed") showHeldSession(store);
    }
  } finally {
    if (store.sessionEpoch === epoch) store.set({ loginBusy: false });
  }
}

/**
 * The runtime says a session exists. It may be the very revision a call
 * refused earlier: forget that refusal so the refresh shows the session the
 * runtime holds (a call that refuses it again ends it again). Without this,
 * the page would drop back to the sign-in page, where signing in is refused
 * for the same reason, until the program restarts.
 */
function showHeldSession(store: DesktopStore): void {
  store.rejected = undefined;
  void store.refresh();
}

export async function openLogin(store: DesktopStore): Promise<void> {
  const challenge = store.view.challenge;
  if (challenge === undefined) return;
  if (store.view.loginNotice === "browserUnavailable") store.set({ loginNotice: undefined });
  try {
    await sendDirect(store, { op: "open_login" });
  } catch {
    if (store.view.challenge === challenge) store.set({ loginNotice: "browserUnavailable" });
  }
}

const CODE_EXPIRED_CODES: ReadonlySet<string> = new Set(["expired_token", "access_denied", "invalid_device_code"]);
const SLOW_DOWN_SECONDS = 5;

export async function pollLogin(store: DesktopStore): Promise<void> {
  const challenge = store.view.challenge;
  if (challenge === undefined) return;
  if (challenge === store.grantedChallenge) {
    // The service used this code up: asking again could only answer that it
    // is unknown, and its deadline no longer matters. Only the session read
    // can still show the new session. Past the deadline the code leaves the
    // page (the polls would otherwise follow each other without a pause);
    // the regular refresh goes on reading the session.
    if (challenge.deadline <= Date.now()) store.set({ challenge: undefined });
    await readSessionAfterGrant(store);
    return;
  }
  if (challenge.deadline <= Date.now()) {
    store.set({ challenge: undefined, loginNotice: "codeExpired" });
    return;
  }
  let granted = false;
  try {
    if ((await sendDirect(store, { op: "poll_login" })) !== null) throw invalidResponse();
    granted = true;
    store.grantedChallenge = challenge;
  } catch (failure) {
    if (store.view.challenge !== challenge) return;
    const error = normalizeError(failure);
    if (error.code === "authorization_pending") return;
    if (error.code === "slow_down") {
      store.set({ challenge: { ...challenge, interval: challenge.interval + SLOW_DOWN_SECONDS } });
    } else if (error.code === "session_changed") {
      showHeldSession(store);
    } else if (CODE_EXPIRED_CODES.has(error.code)) {
      store.set({ challenge: undefined, loginNotice: "codeExpired" });
    } else {
      store.set({ loginNotice: errorNotice(error) });
    }
  }
  if (granted && store.view.challenge === challenge) await readSessionAfterGrant(store);
}

/**
 * Refreshes with a session read that begins after the sign-in was granted.
 * A read already in flight began before it and may still answer that nobody
 * is signed in, so it is let finish first (it never fails).
 */
async function readSessionAfterGrant(store: DesktopStore): Promise<void> {
  if (store.sessionJob !== undefined) await store.sessionJob;
  await store.refresh();
}

export async function cancelLogin(store: DesktopStore): Promise<void> {
  if (store.view.challenge === undefined || store.view.loginBusy) return;
  const epoch = store.sessionEpoch;
  store.set({ challenge: undefined, loginBusy: true, loginNotice: undefined });
  try {
    await sendDirect(store, { op: "cancel_login" });
  } catch (failure) {
    if (store.sessionEpoch === epoch) {
      if (normalizeError(failure).code === "session_changed") await store.refresh();
      else store.set({ loginNotice: "localUnavailable" });
    }
  } finally {
    if (store.sessionEpoch === epoch) store.set({ loginBusy: false });
  }
}

/**
 * Signs out of the session shown, or of the one whose sign-out is pending.
 * Unsent words go with the session only when the person said they may
 * (`discardUnsent`, after the view asked); without that, a session that
 * holds them is not signed out.
 */
export async function logout(store: DesktopStore, discardUnsent: boolean): Promise<void> {
  if (store.view.loginBusy) return;
  const revision = store.logoutRevision ?? store.scope?.revision;
  if (revision === undefined) return;
  if (unsentDrafts(store.view).length > 0) {
    if (!discardUnsent) return;
    discardSessionDrafts(store);
  }
  store.logoutRevision = revision;
  store.changeSession(undefined, store.view.version, "signingOut", "signout");
  const epoch = store.sessionEpoch;
  try {
    if ((await sendDirect(store, { op: "logout", revision })) !== null) throw invalidResponse();
    if (store.sessionEpoch === epoch) {
      store.logoutRevision = undefined;
      store.rejected = revision;
      store.changeSession(undefined, store.view.version);
    }
  } catch (failure) {
    if (store.sessionEpoch === epoch) {
      const code = normalizeError(failure).code;
      store.set({ notice: code === "daemon_update_required" ? "updateRequired" : "logoutUnconfirmed", loginBusy: false });
    }
    await store.refreshSession();
  }
}

export async function openHelp(store: DesktopStore, target: HelpTarget): Promise<boolean> {
  try {
    await sendDirect(store, { op: "open_help", target });
    return true;
  } catch {
    return false;
  }
}
