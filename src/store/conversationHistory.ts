// How a newly read history page, or a message just posted, meets the page
// the store already holds for a room.

import { HISTORY_ROW_LIMIT } from "../model/history";
import type { HistoryPage, TimelineMessage } from "../model/records";
import { keepIdentity, sameData } from "./keepIdentity";
import type { Selection } from "./viewState";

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

/** How many rooms besides the chosen ones keep their history once it is read. */
export const KEPT_HISTORY_ROOMS = 20;
/** How much text (UTF-16 code units) the histories of those rooms hold together. */
export const KEPT_HISTORY_UNITS = 2_000_000;

/** The text a page holds: its messages and the previews of the messages they answer. */
export function heldUnits(page: HistoryPage): number {
  let units = 0;
  for (const row of page.rows) {
    units += (row.text?.length ?? 0) + (row.replyText?.length ?? 0) + (row.replyPreview?.text?.length ?? 0);
  }
  return units;
}

/**
 * The histories with `page` stored for room `roomId`. The chosen topic and
 * conversation (`selected`) and the room just stored always keep theirs;
 * of the other rooms, the most recently stored keep theirs while they are
 * at most `KEPT_HISTORY_ROOMS` and hold at most `KEPT_HISTORY_UNITS`
 * together, and the rest are dropped (opening such a room reads its history
 * again). Left open for days with one room after another opened, the page
 * holds what it shows and a little more, whatever the rooms' texts weigh.
 * Key order is storing order: the room just stored goes last.
 */
export function storeHistory(
  histories: Readonly<Record<string, HistoryPage>>,
  roomId: string,
  page: HistoryPage,
  selected: Selection,
): Record<string, HistoryPage> {
  const chosen = new Set([roomId, selected.topic, selected.dm]);
  const others = Object.keys(histories).filter((id) => !chosen.has(id));
  const dropped = new Set<string>();
  let rooms = 0;
  let units = 0;
  for (const id of others.reverse()) {
    rooms += 1;
    units += heldUnits(histories[id] as HistoryPage);
    if (rooms > KEPT_HISTORY_ROOMS || units > KEPT_HISTORY_UNITS) dropped.add(id);
  }
  const kept: Record<string, HistoryPage> = {};
  for (const [id, stored] of Object.entries(histories)) {
    if (id !== roomId && !dropped.has(id)) kept[id] = stored;
  }
  kept[roomId] = page;
  return kept;
}
