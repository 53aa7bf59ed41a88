// Test support for the conversation engine: a signed-in store over a
// scripted send function, with a topic, an agent conversation and a person
// conversation listed, and builders of the answers the engine reads.

import { vi } from "vitest";
import type { Account, Room } from "../model/records";
import { ScriptedDesktop } from "./conversationScript";
import type { DenialStorage } from "./denialStorage";
import { DesktopStore } from "./desktopStore";

export function id(prefix: string, n: number): string {
  return `${prefix}_${n.toString(16).padStart(32, "0")}`;
}

export const ME: Account = { id: id("usr", 1), name: "Me" };
export const OTHER_PERSON = id("usr", 2);
export const AGENT = id("agtc", 3);

export const TOPIC: Room = {
  kind: "topic",
  id: id("topic", 10),
  conversation: id("conv", 10),
  name: "Design",
  system: false,
  canSend: true,
  visibility: "private",
  activity: 0,
  presence: "unknown",
  readThrough: 2,
  unread: 1,
  revision: 1,
  topicState: "open",
  membershipSince: "2024-01-01T00:00:00Z",
};

export const AGENT_DM: Room = {
  kind: "dm",
  id: id("conv", 20),
  conversation: id("conv", 20),
  name: "Helper",
  system: false,
  canSend: true,
  activity: 0,
  agent: AGENT,
  membershipSince: "2024-02-01T00:00:00Z",
  presence: "online",
  readThrough: 0,
  unread: 0,
  revision: 0,
};

export const PERSON_DM: Room = {
  kind: "dm",
  id: id("conv", 30),
  conversation: id("conv", 30),
  name: "Bo",
  system: false,
  canSend: true,
  activity: 0,
  user: OTHER_PERSON,
  presence: "unknown",
  readThrough: 0,
  unread: 0,
  revision: 0,
};

export function memoryStorage(): DenialStorage {
  const values = new Map<string, string>();
  return {
    getItem: (key) => values.get(key) ?? null,
    setItem: (key, value) => void values.set(key, value),
    removeItem: (key) => void values.delete(key),
  };
}

/** A store showing session "rev1" with the three rooms listed; refreshes are only recorded. */
export function signedIn(rooms: { topics?: Room[]; dms?: Room[] } = {}): { store: DesktopStore; desktop: ScriptedDesktop } {
  const desktop = new ScriptedDesktop();
  const store = new DesktopStore(desktop.ipc, memoryStorage());
  store.changeSession("rev1", "1.0");
  store.set({ account: ME, topics: rooms.topics ?? [TOPIC], dms: rooms.dms ?? [AGENT_DM, PERSON_DM] });
  vi.spyOn(store, "refresh").mockResolvedValue(undefined);
  return { store, desktop };
}

/** A message record of `room` as the runtime answers it. */
export function messageRecord(room: Room, sequence: number, extra: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    conversation_id: room.conversation,
    message_id: id("msg", sequence),
    sequence,
    actor_name: "Ann",
    actor_type: "human",
    actor_id: OTHER_PERSON,
    payload: { text: `message ${sequence}` },
    created_at: "2024-03-05T10:20:30Z",
    ...extra,
  };
}

/** The echo of the person's own message. */
export function echoOf(room: Room, sequence: number, text: string, extra: Record<string, unknown> = {}): Record<string, unknown> {
  return messageRecord(room, sequence, { actor_name: "Me", actor_id: ME.id, payload: { text }, ...extra });
}

/** A history answer of `room` with the given rows and revision. */
export function historyAnswer(room: Room, sequences: readonly number[], revision = room.revision): Record<string, unknown> {
  const items = sequences.map((sequence) => messageRecord(room, sequence));
  return room.kind === "topic"
    ? { items, message_deletion_revision: revision }
    : { items, cleared_through_sequence: revision };
}

/** A topic record as the topic list answers it. */
export function topicRecord(room: Room, extra: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    id: room.id,
    conversation_id: room.conversation,
    title: room.name,
    participant: true,
    participation_updated_at: room.membershipSince,
    state: room.topicState,
    visibility: room.visibility,
    message_deletion_revision: room.revision,
    last_read_sequence: room.readThrough,
    unread_count: room.unread,
    ...extra,
  };
}
