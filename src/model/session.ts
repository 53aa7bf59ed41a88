// Readers of the session and sign-in answers.

import { invalidResponse } from "./errors";
import { isObject, member } from "./json";

/** The session answer as read. */
export interface SessionStatus {
  /** The revision of the stored session, or null when nobody is signed in. */
  readonly revision: string | null;
  readonly signing_out: boolean;
  readonly version: string;
}

/** The sign-in code the person types, with its pacing and lifetime in seconds. */
export interface LoginGrant {
  readonly code: string;
  readonly interval: number;
  readonly expires_in: number;
}

export const LOGIN_CODE_UNIT_LIMIT = 128;

/** The session answer: `revision` must be present (null or a non-empty text), `version` a text. */
export function parseSessionStatus(answer: unknown): SessionStatus {
  if (!isObject(answer)) throw invalidResponse();
  const revision = member(answer, "revision");
  const version = member(answer, "version");
  if (revision !== null && (typeof revision !== "string" || revision === "")) throw invalidResponse();
  if (typeof version !== "string") throw invalidResponse();
  return { revision, signing_out: member(answer, "signing_out") === true, version };
}

function isPositiveSeconds(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value) && value > 0;
}

/** The begin_login answer: a code of 1 to 128 UTF-16 units and positive, finite times. */
export function parseLoginGrant(answer: unknown): LoginGrant {
  const code = member(answer, "code");
  const interval = member(answer, "interval");
  const expiresIn = member(answer, "expires_in");
  if (typeof code !== "string" || code.length === 0 || code.length > LOGIN_CODE_UNIT_LIMIT) throw invalidResponse();
  if (!isPositiveSeconds(interval) || !isPositiveSeconds(expiresIn)) throw invalidResponse();
  return { code, interval, expires_in: expiresIn };
}
