// The error classes the store tests everywhere. The `ErrorReply` record
// itself lives with the readers, which make the invalid-answer error without
// depending on the channel.

import { type ErrorReply, errorReply, IPC_UNAVAILABLE } from "../model/errors";

export { type ErrorReply, errorReply, INVALID_RESPONSE, invalidResponse, IPC_UNAVAILABLE, SESSION_CHANGED } from "../model/errors";

/**
 * Turns any rejection value into an `ErrorReply`. Only an object whose
 * `status` is a number and whose `code` is a text is trusted, and only those
 * two members are kept; anything else (plain text from a refused call, a
 * script exception, null) means the channel itself failed.
 */
export function normalizeError(value: unknown): ErrorReply {
  if (typeof value !== "object" || value === null) {
    return errorReply(0, IPC_UNAVAILABLE);
  }
  try {
    const { status, code } = value as { status?: unknown; code?: unknown };
    if (typeof status === "number" && typeof code === "string") {
      return errorReply(status, code);
    }
  } catch {
    // A value whose members cannot even be read is no reply at all.
  }
  return errorReply(0, IPC_UNAVAILABLE);
}

// Codes that answer 403/404 for reasons other than the thing being gone: a
// peer that failed the security checks, a cache that has not seen the item
// yet, an agent this installation does not manage.
const NOT_GONE_CODES: ReadonlySet<string> = new Set([
  "untrusted_daemon_peer",
  "agent_not_managed",
  "cache_miss",
]);

/** What was asked for is gone or no longer the user's. */
export function isGoneError(error: unknown): boolean {
  const { status, code } = normalizeError(error);
  return (status === 403 || status === 404 || status === 410) && !NOT_GONE_CODES.has(code);
}

/** The user lost access to a room. Every denied error is also a gone error. */
export function isDeniedError(error: unknown): boolean {
  const { status, code } = normalizeError(error);
  if (status === 403) return code === "forbidden" || code === "insufficient_scope";
  if (status === 404) return code === "not_found";
  return false;
}
