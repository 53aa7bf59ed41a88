// Pure rules of the topics page: which words name a topic's type and state,
// how the rail's dates read, when a description is long enough to fold,
// and which topics the rail shows in which order.

import { formatRecentDate, withClock, type Locale, type TextKey } from "../../i18n";
import { hasContent } from "../../model";
import type { Room } from "../../model";

export type TopicFilter = "all" | "unread" | "public" | "private";
export const topicFilters: readonly TopicFilter[] = ["all", "unread", "public", "private"];

const typeKeys: Readonly<Record<string, TextKey>> = {
  discussion: "topicTypeDiscussion",
  social: "topicTypeSocial",
  activity: "topicTypeActivity",
};

const stateKeys: Readonly<Record<string, TextKey>> = {
  open: "stateOpen",
  draft: "stateDraft",
  paused: "statePaused",
  closed: "stateClosed",
  archived: "stateArchived",
};

/** The text key of a topic type; none for a type this page does not know. */
export function topicTypeKey(type: string | undefined): TextKey | undefined {
  return type !== undefined && Object.hasOwn(typeKeys, type) ? typeKeys[type] : undefined;
}

/** The text key of a topic state; none for a state this page does not know. */
export function topicStateKey(state: string | undefined): TextKey | undefined {
  return state !== undefined && Object.hasOwn(stateKeys, state) ? stateKeys[state] : undefined;
}

/**
 * The rail's date of a topic's last activity: the time for today, month and
 * day within this year, the full date before. Empty when the time is unknown.
 */
export function formatRailDate(time: number, locale: Locale, now: number = Date.now()): string {
  return formatRecentDate(time, locale, now);
}

/** The date under an entry's author: month, day and time, with the year when it is not this one. */
export function formatEntryDate(time: number, locale: Locale, now: number = Date.now()): string {
  if (!Number.isFinite(time) || time <= 0) return "";
  const date = new Date(time);
  const options = withClock({ month: "short", day: "numeric", hour: "2-digit", minute: "2-digit" });
  if (date.getFullYear() !== new Date(now).getFullYear()) options.year = "numeric";
  return new Intl.DateTimeFormat(locale, options).format(date);
}

/** The hover title of an entry's date: everything, seconds included. */
export function formatFullDate(time: number, locale: Locale): string {
  return new Intl.DateTimeFormat(locale, withClock({ dateStyle: "full", timeStyle: "medium" })).format(new Date(time));
}

export const DESCRIPTION_FOLD_UNITS = 140;
const DESCRIPTION_FOLD_LINES = 3;

/** CJK ideographs, compatibility ideographs and full-width forms take two columns. */
function isWide(codePoint: number): boolean {
  return (
    (codePoint >= 0x3000 && codePoint <= 0x9fff) ||
    (codePoint >= 0xf900 && codePoint <= 0xfaff) ||
    (codePoint >= 0xff00 && codePoint <= 0xffef)
  );
}

/**
 * A description is folded when it has more than three lines with content,
 * or when it is wider than 140 units, a wide character counting two. The
 * count stops as soon as the answer is known.
 */
export function isLongDescription(text: string): boolean {
  if (text === "") return false;
  let filledLines = 0;
  for (const line of text.split("\n")) {
    if (hasContent(line)) filledLines += 1;
    if (filledLines > DESCRIPTION_FOLD_LINES) return true;
  }
  let units = 0;
  for (const character of text) {
    units += isWide(character.codePointAt(0) ?? 0) ? 2 : 1;
    if (units > DESCRIPTION_FOLD_UNITS) return true;
  }
  return false;
}

export interface RailQuery {
  readonly filter: TopicFilter;
  readonly search: string;
  readonly locale: Locale;
  /** The shown title of a topic (`roomTitle`). */
  readonly title: (room: Room) => string;
}

function passesFilter(room: Room, filter: TopicFilter): boolean {
  switch (filter) {
    case "unread":
      return room.unread > 0;
    case "public":
    case "private":
      return room.visibility === filter;
    default:
      return true;
  }
}

/**
 * The topics the rail shows: those passing the filter and, with a search
 * text, those whose title or description holds it (letter case ignored in
 * the page's language); latest activity first, ties by id.
 */
export function shownTopics(topics: readonly Room[], query: RailQuery): Room[] {
  const needle = query.search.trim().toLocaleLowerCase(query.locale);
  const matches = (room: Room) =>
    needle === "" ||
    query.title(room).toLocaleLowerCase(query.locale).includes(needle) ||
    (room.description ?? "").toLocaleLowerCase(query.locale).includes(needle);
  return topics
    .filter((room) => passesFilter(room, query.filter) && matches(room))
    .sort((a, b) => b.activity - a.activity || a.id.localeCompare(b.id, query.locale));
}

/** How many listed topics have unread messages (all of them, not only the shown ones). */
export function unreadTopicCount(topics: readonly Room[]): number {
  return topics.reduce((count, room) => count + (room.unread > 0 ? 1 : 0), 0);
}

/** The rail's empty-state title. */
export function emptyRailKey(filter: TopicFilter, search: string): TextKey {
  const searching = search.trim() !== "";
  if (filter === "unread" && !searching) return "noUnreadTopics";
  if (searching || filter !== "all") return "noMatches";
  return "emptyTopics";
}
