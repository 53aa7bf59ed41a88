// How a newly read history page, or a message just posted, meets the page
// the store already holds for a room.

import { HISTORY_ROW_LIMIT } from "../model/history";
import type { HistoryPage, TimelineMessage } from "../model/records";
import { keepIdentity, sameData } from "./keepIdentity";

/** The sequence of the page's last row; 0 for a page without rows. */
export function lastSequence(page: HistoryPage): number {
  return page.rows.at(-1)?.sequence ?? 0;
}

/** What to do with a history page that was read. */
export interface HistoryVerdict {
  /** The page to store, or none when the stored one stands. */
  readonly store?: HistoryPage;
  /** The answer of the read. */
  readonly accepted: boolean;
  /**
   * The room's history moved past the listed revision before anything was
   * stored: the preparations of its conversation are stale.
   */
  readonly dropPreparations: boolean;
}

/**
 * Judges a read page against the stored page (if any) and the revision of
 * the listed room. A history only moves forward: an older revision never
 * replaces a newer one, and within one revision a page never replaces one
 * that ends later. Such a page counts as a success when it came from the
 * snapshot (the cache lags behind) and as a failure when read online (the
 * check it was asked for did not see what is shown).
 */
export function judgeHistoryPage(
  page: HistoryPage,
  stored: HistoryPage | undefined,
  roomRevision: number,
  online: boolean,
): HistoryVerdict {
  if (page.revision < (stored?.revision ?? roomRevision) || page.revision < roomRevision) {
    return { accepted: false, dropPreparations: false };
  }
  const dropPreparations = stored === undefined && page.revision > roomRevision;
  if (stored !== undefined && stored.revision === page.revision && lastSequence(page) < lastSequence(stored)) {
    return { accepted: !online, dropPreparations };
  }
  const presence = page.presence ?? stored?.presence;
  const kept: HistoryPage =
    presence === undefined ? { rows: page.rows, revision: page.revision } : { rows: page.rows, revision: page.revision, presence };
  return { store: kept, accepted: true, dropPreparations };
}

/**
 * The page to store in place of `stored`: `stored` itself when nothing in
 * it changed, else `next` with the rows that did not change kept as the
 * same objects, so that the timeline renders only what changed.
 */
export function keepUnchangedPage(stored: HistoryPage | undefined, next: HistoryPage): HistoryPage {
  if (stored === undefined) return next;
  const rows = keepIdentity(stored.rows, next.rows);
  if (rows === stored.rows && stored.revision === next.revision && sameData(stored.presence, next.presence)) return stored;
  return { ...next, rows };
}

/**
 * The stored page with a message just posted: any row of the same id or
 * sequence leaves, the message joins in sequence order, and only the last
 * 50 rows stay. The page's revision and presence are kept; a room without a
 * stored page gets one of the listed revision.
 */
export function withPostedMessage(
  stored: HistoryPage | undefined,
  roomRevision: number,
  message: TimelineMessage,
): HistoryPage {
  const base: HistoryPage = stored ?? { rows: [], revision: roomRevision };
  const rows = base.rows
    .filter((row) => row.id !== message.id && row.sequence !== message.sequence)
    .concat(message)
    .sort((a, b) => a.sequence - b.sequence)
    .slice(-HISTORY_ROW_LIMIT);
  return { ...base, rows };
}
