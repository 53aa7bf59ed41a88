// The store's two wrappers for signed-in operations. They stamp every request
// with the revision of the session scope it belongs to, refuse to send for a
// scope that has been replaced, and react to failures that end or suspend the
// session before the caller sees the error.

import type { DesktopIpc } from "./channel";
import type { DesktopRequest, SignedInRequest } from "./requests";
import { type ErrorReply, SESSION_CHANGED, errorReply, normalizeError } from "./errors";

/** The session the page shows; a new object for every session change. */
export interface SessionScope {
  readonly revision: string;
}

/** The parts of the store the wrappers need; the store hands in an adapter. */
export interface SessionCallHost {
  /** The send function the store was built with. */
  readonly ipc: DesktopIpc;
  /** The scope of the session shown, or none. Compared by identity. */
  currentScope(): SessionScope | undefined;
  /** Ends `scope` with the notice `sessionEnded` when it is still current. */
  reject(scope: SessionScope): void;
  /**
   * Starts a new scope of the same revision with a fresh view state and the
   * notice `accessUnconfirmed`, discarding everything in flight.
   */
  resetUnconfirmedAccess(revision: string): void;
  /** Moves to the phase `signout` with that revision's sign-out pending. */
  lockSignout(revision: string): void;
}

/** Reaction a failure of a signed-in call asks of the store. */
export type SessionReaction = "reject" | "resetAccess" | "lockSignout" | "none";

/**
 * Which reaction a normalised failure asks for; the first matching rule
 * wins. `stillCurrent` tells whether the call's scope is still the shown one.
 */
export function sessionReaction(error: ErrorReply, stillCurrent: boolean): SessionReaction {
  if (error.status === 401 || error.code === SESSION_CHANGED) return "reject";
  if (!stillCurrent) return "none";
  if (error.status === 503 && error.code === "revocation_unconfirmed") return "resetAccess";
  if (error.code === "logout_unconfirmed") return "lockSignout";
  return "none";
}

/**
 * Sends a signed-in operation for `scope`. Resolves with the answer
 * unchanged; rejects with an `ErrorReply` only.
 */
export async function callInScope(
  host: SessionCallHost,
  scope: SessionScope,
  request: SignedInRequest & { readonly snapshot?: boolean; readonly revision?: string | null },
): Promise<unknown> {
  if (host.currentScope() !== scope) {
    throw errorReply(409, SESSION_CHANGED);
  }
  // The scope's revision goes last so that it wins over any the caller set.
  const stamped: DesktopRequest = { ...request, revision: scope.revision };
  try {
    return await host.ipc(stamped);
  } catch (rejection) {
    const error = normalizeError(rejection);
    switch (sessionReaction(error, host.currentScope() === scope)) {
      case "reject":
        host.reject(scope);
        break;
      case "resetAccess":
        host.resetUnconfirmedAccess(scope.revision);
        break;
      case "lockSignout":
        host.lockSignout(scope.revision);
        break;
      case "none":
        break;
    }
    throw error;
  }
}

/**
 * A cached read: asks the runtime's snapshot first and, when the cache has
 * not seen the item ("cache_miss"), asks once more online.
 */
export async function readInScope(
  host: SessionCallHost,
  scope: SessionScope,
  request: SignedInRequest,
  snapshot = true,
): Promise<unknown> {
  try {
    return await callInScope(host, scope, { ...request, snapshot });
  } catch (error) {
    if (snapshot && (error as ErrorReply).code === "cache_miss") {
      return callInScope(host, scope, { ...request, snapshot: false });
    }
    throw error;
  }
}
