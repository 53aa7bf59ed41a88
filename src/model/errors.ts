// Every failure the page handles is an `ErrorReply`: a plain object with a
// numeric `status` and a text `code`, nothing else. Failures that arise in
// the page itself carry status 0.

export interface ErrorReply {
  readonly status: number;
  readonly code: string;
}

export const IPC_UNAVAILABLE = "ipc_unavailable";
export const INVALID_RESPONSE = "invalid_response";
export const SESSION_CHANGED = "session_changed";

export function errorReply(status: number, code: string): ErrorReply {
  return { status, code };
}

/** The failure of a reader that was handed an answer it must not trust. */
export function invalidResponse(): ErrorReply {
  return errorReply(0, INVALID_RESPONSE);
}
