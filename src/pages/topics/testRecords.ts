// Records the topics page's tests build views from.

import type { Room, TimelineMessage } from "../../model";

/** A well-formed id: the prefix, "_" and 32 hex digits derived from `n`. */
export function idOf(prefix: string, n: number): string {
  return `${prefix}_${n.toString(16).padStart(32, "0")}`;
}

/** A listed, open, public topic that accepts posts. */
export function topicRoom(n: number, fields: Partial<Room> = {}): Room {
  return {
    kind: "topic",
    id: idOf("topic", n),
    conversation: idOf("conv", 1000 + n),
    name: `Topic ${n}`,
    system: false,
    canSend: true,
    visibility: "public",
    activity: n * 1000,
    presence: "unknown",
    readThrough: 0,
    unread: 0,
    revision: 1,
    topicState: "open",
    topicType: "discussion",
    ...fields,
  };
}

/** A person's message at `sequence`. */
export function messageRow(sequence: number, fields: Partial<TimelineMessage> = {}): TimelineMessage {
  return {
    id: idOf("msg", sequence),
    sequence,
    actorName: "Ann",
    actorType: "human",
    owner: "Ann",
    actor: idOf("usr", 1),
    text: `message ${sequence}`,
    quote: false,
    answered: false,
    date: Date.UTC(2024, 2, 5, 10, sequence % 60),
    ...fields,
  };
}
