// Identity tokens: fresh empty objects whose only meaning is which one is
// current. A continuation after an `await` goes on only while the tokens it
// started with are still the store's (compared with ===).

export type { SessionScope } from "../desktop/sessionCalls";

/** A token: only its identity matters. */
export type Token = object;

export function newToken(): Token {
  return {};
}

/** The remembered start of the user's membership in a room. */
export interface MembershipToken {
  readonly membershipSince?: string;
}

/** The list read tokens, one per list. */
export interface Catalogs {
  topics: Token;
  dms: Token;
}

export function newCatalogs(): Catalogs {
  return { topics: newToken(), dms: newToken() };
}
