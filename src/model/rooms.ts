// Reader of one topic or direct-conversation record of the room lists.

import { parseDate } from "./dates";
import { assignDefined, member, type Mutable } from "./json";
import type { Room, RoomKind, TopicType, Visibility } from "./records";
import { sanitizeName, sanitizeText } from "./text";
import {
  checkAvatarUrl,
  checkId,
  historyRevision,
  oneOf,
  readCount,
  readOptionalCount,
  readPresence,
} from "./values";

export const SYSTEM_ROOM_NAME = "System messages";

const VISIBILITIES: readonly Visibility[] = ["public", "private", "unlisted"];
const TOPIC_TYPES: readonly TopicType[] = ["social", "discussion", "activity"];

/** The latest parseable of the record's activity dates, 0 when none. */
function latestActivity(record: unknown): number {
  let latest: number | undefined;
  for (const name of ["last_message_at", "updated_at", "created_at"]) {
    const date = parseDate(member(record, name));
    if (Number.isFinite(date) && (latest === undefined || date > latest)) latest = date;
  }
  return latest ?? 0;
}

function isActiveParticipation(state: unknown): boolean {
  return state === undefined || state === null || state === "" || state === "active";
}

function parseTopic(record: unknown): Room | undefined {
  const id = checkId(member(record, "id"), "topic");
  const conversation = checkId(member(record, "conversation_id"), "conv");
  const name = sanitizeName(member(record, "title"));
  if (id === undefined || conversation === undefined || name === "") return undefined;
  // A topic the user left (or was removed from) is not theirs to show.
  if (member(record, "participant") !== true || !isActiveParticipation(member(record, "participation_state"))) {
    return undefined;
  }
  const state = member(record, "state");
  const canSendMember = member(record, "can_send");
  const room: Mutable<Room> = {
    kind: "topic",
    id,
    conversation,
    name,
    system: false,
    canSend: state === "open" && (canSendMember === undefined || canSendMember === true),
    activity: latestActivity(record),
    presence: readPresence(member(record, "other_agent_status")),
    readThrough: readCount(member(record, "last_read_sequence")),
    unread: readCount(member(record, "unread_count")),
    revision: historyRevision("topic", record),
  };
  assignDefined(room, "visibility", oneOf(member(record, "visibility"), VISIBILITIES));
  const since = member(record, "participation_updated_at");
  assignDefined(room, "membershipSince", typeof since === "string" ? since : undefined);
  assignDefined(room, "avatar", checkAvatarUrl(member(record, "other_avatar_url")));
  assignDefined(room, "topicState", typeof state === "string" ? state : undefined);
  assignDefined(room, "description", sanitizeText(member(record, "description")));
  assignDefined(room, "topicType", oneOf(member(record, "type"), TOPIC_TYPES));
  assignDefined(room, "ownerId", checkId(member(record, "owner_id"), "usr"));
  const ownerName = sanitizeName(member(record, "owner_display_name"));
  assignDefined(room, "ownerName", ownerName === "" ? undefined : ownerName);
  assignDefined(room, "ownerAvatar", checkAvatarUrl(member(record, "owner_avatar_url")));
  assignDefined(room, "participantCount", readOptionalCount(member(record, "participant_count")));
  assignDefined(room, "messageCount", readOptionalCount(member(record, "message_count")));
  if (member(record, "github_linked") === true) room.githubLinked = true;
  if (member(record, "github_writes") === true) room.githubWrites = true;
  const createdAt = parseDate(member(record, "created_at"));
  assignDefined(room, "createdAt", Number.isFinite(createdAt) ? createdAt : undefined);
  return room;
}

function parseDirect(record: unknown): Room | undefined {
  const id = checkId(member(record, "id"), "conv");
  const isSystem = member(record, "is_system");
  const system = isSystem === true;
  const name = system ? SYSTEM_ROOM_NAME : sanitizeName(member(record, "other_display_name"));
  if (id === undefined || name === "") return undefined;
  const agentMember = member(record, "other_agent_id");
  const agent = checkId(agentMember, "agtc");
  // A present but malformed agent id means the other side is unknown; the
  // user id is then not trusted either, so nothing can be sent there.
  const user = agentMember === undefined || agent !== undefined ? checkId(member(record, "other_user_id"), "usr") : undefined;
  const room: Mutable<Room> = {
    kind: "dm",
    id,
    conversation: id,
    name,
    system,
    canSend:
      member(record, "can_send") === true &&
      (isSystem === undefined || isSystem === false) &&
      (agent !== undefined || user !== undefined),
    activity: latestActivity(record),
    presence: readPresence(member(record, "other_agent_status")),
    readThrough: readCount(member(record, "last_read_sequence")),
    unread: readCount(member(record, "unread_count")),
    revision: historyRevision("dm", record),
  };
  assignDefined(room, "visibility", oneOf(member(record, "visibility"), VISIBILITIES));
  assignDefined(room, "agent", agent);
  assignDefined(room, "user", user);
  const since = member(record, "membership_since");
  assignDefined(room, "membershipSince", typeof since === "string" && agent !== undefined ? since : undefined);
  assignDefined(room, "avatar", checkAvatarUrl(member(record, "other_avatar_url")));
  return room;
}

/**
 * Two records of one membership: equal conversations and equal membership
 * starts (both absent counts as equal). A room left and joined again is
 * another membership, and nothing of the old one may be used in the new.
 */
export function sameMembership(a: Pick<Room, "conversation" | "membershipSince">, b: Pick<Room, "conversation" | "membershipSince">): boolean {
  return a.conversation === b.conversation && a.membershipSince === b.membershipSince;
}

/** One room of the given kind, or none for a record that breaks the rules. */
export function parseRoom(kind: RoomKind, record: unknown): Room | undefined {
  return kind === "topic" ? parseTopic(record) : parseDirect(record);
}
