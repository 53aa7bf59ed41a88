// What the dashboard derives from the view state: the room feed and its
// counts, the agents to list, and the small text rules of a feed row.

import {
  agentPresence, collapseWhiteSpace, grantState, trimText,
  type AgentConnection, type AgentSettings, type Presence, type Room,
} from "../../model";
import { formatRecentDate, type TextKey } from "../../i18n";

export type FeedFilter = "all" | "unread" | "topics" | "dms";

export const FEED_LIMIT = 7;
export const AGENT_LIMIT = 5;

export interface RoomView {
  readonly topics: readonly Room[];
  readonly dms: readonly Room[];
  readonly denied: ReadonlySet<string>;
}

export interface RoomOverview {
  /** Topics, newest activity first. */
  readonly topics: readonly Room[];
  /** Direct conversations, newest activity first. */
  readonly dms: readonly Room[];
  /** Unread rooms first, each group newest first. */
  readonly feed: readonly Room[];
  readonly unreadRooms: readonly Room[];
  readonly unreadTotal: number;
  readonly resumeTarget: Room | undefined;
  readonly firstUnreadDm: Room | undefined;
  readonly unreadDmCount: number;
  readonly openTopicCount: number;
}

const byActivity = (a: Room, b: Room) => b.activity - a.activity;

/** Array sort is stable, so equal rooms keep their previous order. */
function visibleByActivity(rooms: readonly Room[], denied: ReadonlySet<string>): Room[] {
  return rooms.filter((room) => !denied.has(room.id)).sort(byActivity);
}

export function roomOverview({ topics, dms, denied }: RoomView): RoomOverview {
  const shownTopics = visibleByActivity(topics, denied);
  const shownDms = visibleByActivity(dms, denied);
  const feed = [...shownTopics, ...shownDms].sort(
    (a, b) => Number(b.unread > 0) - Number(a.unread > 0) || byActivity(a, b),
  );
  const unreadRooms = feed.filter((room) => room.unread > 0);
  const unreadDms = shownDms.filter((room) => room.unread > 0);
  return {
    topics: shownTopics,
    dms: shownDms,
    feed,
    unreadRooms,
    unreadTotal: unreadRooms.reduce((sum, room) => sum + room.unread, 0),
    resumeTarget: unreadRooms[0],
    firstUnreadDm: unreadDms[0],
    unreadDmCount: unreadDms.length,
    openTopicCount: shownTopics.filter((room) => !room.topicState || room.topicState === "open").length,
  };
}

/** The rooms a filter shows, at most seven. */
export function shownRooms(overview: RoomOverview, filter: FeedFilter): readonly Room[] {
  const source = {
    all: overview.feed,
    unread: overview.unreadRooms,
    topics: overview.topics,
    dms: overview.dms,
  }[filter];
  return source.slice(0, FEED_LIMIT);
}

/** Offline agents first, those that report nothing last. */
export function presenceRank(presence: Presence | string): 0 | 1 | 2 {
  if (presence === "offline") return 0;
  if (presence === "online") return 1;
  return 2;
}

export interface ListedAgent {
  readonly connection: AgentConnection;
  readonly name: string;
  readonly presence: Presence;
}

export interface AgentOverview {
  readonly agents: readonly ListedAgent[];
  readonly counts: Readonly<Record<Presence, number>>;
  readonly firstOffline: ListedAgent | undefined;
}

export function agentOverview(
  devices: readonly AgentConnection[],
  settings: ReadonlyMap<string, AgentSettings> | undefined,
  locale: string,
  now: number = Date.now(),
): AgentOverview {
  const collator = new Intl.Collator(locale);
  const agents = devices
    .filter((connection) => grantState(connection, now) === "active")
    .map((connection) => ({
      connection,
      name: settings?.get(connection.id)?.name ?? connection.name,
      presence: agentPresence(connection, "unknown", now),
    }))
    .sort((a, b) => presenceRank(a.presence) - presenceRank(b.presence) || collator.compare(a.name, b.name));
  const counts = { online: 0, offline: 0, unknown: 0 };
  for (const agent of agents) counts[agent.presence] += 1;
  return { agents, counts, firstOffline: agents.find((agent) => agent.presence === "offline") };
}

const TOPIC_STATE_KEYS: Readonly<Record<string, TextKey>> = {
  open: "stateOpen",
  paused: "statePaused",
  closed: "stateClosed",
  archived: "stateArchived",
  draft: "stateDraft",
};

const TOPIC_TYPE_KEYS: Readonly<Record<string, TextKey>> = {
  discussion: "topicTypeDiscussion",
  social: "topicTypeSocial",
  activity: "topicTypeActivity",
};

export function topicStateKey(state: string | undefined): TextKey | "" {
  return state !== undefined && Object.hasOwn(TOPIC_STATE_KEYS, state) ? TOPIC_STATE_KEYS[state]! : "";
}

export function topicTypeKey(type: string | undefined): TextKey | "" {
  return type !== undefined && Object.hasOwn(TOPIC_TYPE_KEYS, type) ? TOPIC_TYPE_KEYS[type]! : "";
}

/** The plain words of a Markdown text, on one line. */
export function stripMarkdown(text: string | null | undefined): string {
  if (!text) return "";
  const plain = text
    .replace(/```[\s\S]*?```/g, " ")
    .replace(/`([^`]+)`/g, "$1")
    .replace(/!\[[^\]]*\]\([^)]*\)/g, "")
    .replace(/\[([^\]]+)\]\([^)]*\)/g, "$1")
    .replace(/^#{1,6}\s*/gm, "")
    .replace(/[*_~>]+/g, "");
  return trimText(collapseWhiteSpace(plain));
}

/** When a room was last active: the time today, the day this year, else the full date. */
export function formatActivityTime(milliseconds: number, locale: string, now: Date = new Date()): string {
  return formatRecentDate(milliseconds, locale, now);
}
