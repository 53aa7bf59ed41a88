import { describe, expect, it } from "vitest";
import { parseRoom } from "./rooms";
import { makeId } from "./testFixtures";

const TOPIC = makeId("topic", 1);
const CONV = makeId("conv", 2);
const AGENT = makeId("agtc", 3);
const USER = makeId("usr", 4);
const AVATAR = "https://avatars.quendral.example/a.png";

function topicRecord(overrides: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    id: TOPIC,
    conversation_id: CONV,
    title: " Launch plan ",
    participant: true,
    state: "open",
    visibility: "private",
    last_message_at: "2024-03-05T10:00:00Z",
    updated_at: "2024-03-06T10:00:00Z",
    created_at: "2024-03-01T10:00:00Z",
    participation_updated_at: "2024-03-02T00:00:00Z",
    last_read_sequence: 4,
    unread_count: 2,
    message_deletion_revision: 1,
    description: "  Plans\u0007 ",
    type: "discussion",
    owner_id: USER,
    owner_display_name: "Ann",
    owner_avatar_url: AVATAR,
    participant_count: 3,
    message_count: 12,
    github_linked: true,
    github_writes: false,
    ...overrides,
  };
}

function dmRecord(overrides: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    id: CONV,
    other_display_name: "Helper",
    other_agent_id: AGENT,
    other_agent_status: "online",
    other_avatar_url: AVATAR,
    can_send: true,
    membership_since: "2024-01-01T00:00:00Z",
    cleared_through_sequence: 7,
    ...overrides,
  };
}

describe("parseRoom topic", () => {
  it("reads every field", () => {
    expect(parseRoom("topic", topicRecord())).toStrictEqual({
      kind: "topic",
      id: TOPIC,
      conversation: CONV,
      name: "Launch plan",
      system: false,
      canSend: true,
      visibility: "private",
      activity: Date.UTC(2024, 2, 6, 10),
      membershipSince: "2024-03-02T00:00:00Z",
      presence: "unknown",
      readThrough: 4,
      unread: 2,
      revision: 1,
      topicState: "open",
      description: "Plans",
      topicType: "discussion",
      ownerId: USER,
      ownerName: "Ann",
      ownerAvatar: AVATAR,
      participantCount: 3,
      messageCount: 12,
      githubLinked: true,
      createdAt: Date.UTC(2024, 2, 1, 10),
    });
  });

  it.each([
    ["participant missing", { participant: undefined }],
    ["participant not exactly true", { participant: "true" }],
    ["participation left", { participation_state: "left" }],
    ["a conversation id of the wrong kind", { conversation_id: TOPIC }],
    ["an empty title", { title: "\u202e" }],
    ["a DM id", { id: CONV }],
  ])("drops a topic with %s", (_name, overrides) => {
    expect(parseRoom("topic", topicRecord(overrides))).toBeUndefined();
  });

  it.each([null, "", "active"])("keeps a topic whose participation_state is %j", (state) => {
    expect(parseRoom("topic", topicRecord({ participation_state: state }))).toBeDefined();
  });

  it.each([
    [{ state: "closed" }, false],
    [{ can_send: false }, false],
    [{ can_send: null }, false],
    [{ can_send: true }, true],
  ])("canSend of %j is %s", (overrides, canSend) => {
    expect(parseRoom("topic", topicRecord(overrides))?.canSend).toBe(canSend);
  });

  it("leaves unreadable optional fields absent and activity 0 without dates", () => {
    const room = parseRoom(
      "topic",
      topicRecord({
        visibility: "secret",
        last_message_at: "yesterday",
        updated_at: null,
        created_at: 5,
        type: "chat",
        owner_display_name: "",
        participant_count: -1,
        github_linked: "yes",
        description: " ",
        state: 3,
      }),
    );
    expect(room?.activity).toBe(0);
    for (const field of ["visibility", "topicType", "ownerName", "participantCount", "githubLinked", "createdAt", "description", "topicState"]) {
      expect(room && field in room, field).toBe(false);
    }
  });
});

describe("parseRoom dm", () => {
  it("reads an agent conversation", () => {
    expect(parseRoom("dm", dmRecord())).toStrictEqual({
      kind: "dm",
      id: CONV,
      conversation: CONV,
      name: "Helper",
      system: false,
      canSend: true,
      activity: 0,
      agent: AGENT,
      membershipSince: "2024-01-01T00:00:00Z",
      avatar: AVATAR,
      presence: "online",
      readThrough: 0,
      unread: 0,
      revision: 7,
    });
  });

  it("reads a person conversation without a membership date", () => {
    const room = parseRoom("dm", dmRecord({ other_agent_id: undefined, other_user_id: USER }));
    expect(room?.user).toBe(USER);
    expect(room?.canSend).toBe(true);
    expect(room && "membershipSince" in room).toBe(false);
  });

  it.each([
    ["malformed", "agtc_1"],
    ["null", null],
  ])("a %s agent id leaves neither agent nor user, so nothing can be sent", (_name, agentId) => {
    const room = parseRoom("dm", dmRecord({ other_agent_id: agentId, other_user_id: USER }));
    expect(room).toBeDefined();
    expect(room?.agent).toBeUndefined();
    expect(room?.user).toBeUndefined();
    expect(room?.canSend).toBe(false);
  });

  it("names the system conversation whatever its display name and never sends there", () => {
    const room = parseRoom("dm", dmRecord({ is_system: true, other_display_name: "Spoofed" }));
    expect(room?.name).toBe("System messages");
    expect(room?.system).toBe(true);
    expect(room?.canSend).toBe(false);
  });

  it.each([
    ["can_send missing", { can_send: undefined }],
    ["is_system null", { is_system: null }],
  ])("cannot send with %s", (_name, overrides) => {
    expect(parseRoom("dm", dmRecord(overrides))?.canSend).toBe(false);
  });

  it("falls back to the history revision and drops a nameless conversation", () => {
    expect(parseRoom("dm", dmRecord({ cleared_through_sequence: null, history_revision: 3 }))?.revision).toBe(3);
    expect(parseRoom("dm", dmRecord({ other_display_name: "  " }))).toBeUndefined();
    expect(parseRoom("dm", dmRecord({ id: TOPIC }))).toBeUndefined();
  });
});
