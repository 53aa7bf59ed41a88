// Builders of rooms and agents for the dashboard's tests.

import { makeId } from "../../model/testFixtures";
import type { AgentConnection, Room } from "../../model";

export function topic(n: number, patch: Partial<Room> = {}): Room {
  return {
    kind: "topic", id: makeId("topic", n), conversation: makeId("conv", n), name: `Topic ${n}`,
    system: false, canSend: true, visibility: "public", activity: n * 1000, presence: "unknown",
    readThrough: 0, unread: 0, revision: 1, ...patch,
  };
}

export function dm(n: number, patch: Partial<Room> = {}): Room {
  return {
    kind: "dm", id: makeId("conv", 1000 + n), conversation: makeId("conv", 1000 + n), name: `Person ${n}`,
    system: false, canSend: true, activity: n * 1000, presence: "unknown", readThrough: 0, unread: 0,
    revision: 1, ...patch,
  };
}

export function agent(n: number, patch: Partial<AgentConnection> = {}): AgentConnection {
  return {
    id: makeId("agtc", n), name: `Agent ${n}`, description: "", presence: "online",
    expires: Date.UTC(2100, 0, 1), revoked: false, hidden: false,
    device: { id: makeId("dev", n), name: `Laptop ${n}`, presence: "online" },
    ...patch,
  };
}
