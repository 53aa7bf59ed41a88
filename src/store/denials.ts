// Denial sets: the rooms the service refused, stored per session revision
// in the page's local storage so that a stale cache cannot bring them back
// after a reload. A set that cannot be read or written is not trusted: the
// lists are then read online until a sync succeeds and the set is rewritten.

import type { DenialStorage } from "./denialStorage";
import type { DesktopStore } from "./desktopStore";

const DENIAL_KEY_PREFIX = "orvek.denied-rooms.";
const ROOM_ID = /^(topic|conv)_[0-9a-f]{32}$/;

export function denialKey(revision: string): string {
  return DENIAL_KEY_PREFIX + revision;
}

/** The store's storage; the page's local storage, taken once at first use. */
function storageOf(store: DesktopStore): DenialStorage {
  if (store.denialStorage === undefined) {
    // Reading `localStorage` itself may throw where storage is refused.
    store.denialStorage = globalThis.localStorage;
    if (store.denialStorage === undefined) throw new Error("no local storage");
  }
  return store.denialStorage;
}

/** The stored denial set of a revision, or none when nothing trustworthy is stored. */
export function restoreDenials(store: DesktopStore, revision: string): Set<string> | undefined {
  try {
    const text = storageOf(store).getItem(denialKey(revision));
    if (text === null) return undefined;
    const value: unknown = JSON.parse(text);
    if (!Array.isArray(value)) return undefined;
    if (!value.every((id) => typeof id === "string" && ROOM_ID.test(id))) return undefined;
    return new Set(value as string[]);
  } catch {
    return undefined;
  }
}

/** Writes the set; unless forced, nothing is written while the stored set is not trusted. */
export function saveDenials(store: DesktopStore, revision: string, set: ReadonlySet<string>, forced: boolean): void {
  if (store.roomsRequireOnline && !forced) return;
  try {
    storageOf(store).setItem(denialKey(revision), JSON.stringify([...set]));
    store.roomsRequireOnline = false;
  } catch {
    store.roomsRequireOnline = true;
    try {
      storageOf(store).removeItem(denialKey(revision));
    } catch {
      // A storage that cannot even remove the key is read as untrusted anyway.
    }
  }
}
