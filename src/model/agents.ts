// Agent connections (the devices answer), their grant state, and the rules
// of an agent's settings.

import { parseDate } from "./dates";
import { assignDefined, isObject, member, type Mutable } from "./json";
import type {
  AgentConnection,
  AgentDevice,
  AgentSettings,
  GrantState,
  NewMessages,
  Presence,
  ReplyPolicy,
} from "./records";
import { codePointLength, hasContent, isControl, sanitizeName, someCodePoint, utf8Length } from "./text";
import { checkId, oneOf, readPresence } from "./values";

function parseDevice(value: unknown): AgentDevice | undefined {
  if (!isObject(value)) return undefined;
  const id = checkId(member(value, "id"), "dev");
  const rawName = member(value, "name");
  if (id === undefined && typeof rawName !== "string") return undefined;
  const device: Mutable<AgentDevice> = {
    name: sanitizeName(rawName) || id || "",
    presence: readPresence(member(value, "status")),
  };
  assignDefined(device, "id", id);
  return device;
}

/** One agent connection, or none for a record that breaks the rules. */
export function parseAgentConnection(record: unknown): AgentConnection | undefined {
  const id = checkId(member(record, "id"), "agtc");
  const name = sanitizeName(member(record, "name"));
  const revokedAt = member(record, "revoked_at");
  if (id === undefined || name === "") return undefined;
  if (revokedAt !== undefined && revokedAt !== null && typeof revokedAt !== "string") return undefined;
  const connection: Mutable<AgentConnection> = {
    id,
    name,
    description: sanitizeName(member(record, "description")),
    presence: readPresence(member(member(record, "runtime"), "status")),
    expires: parseDate(member(record, "expires_at")),
    revoked: typeof revokedAt === "string",
    hidden: member(record, "hidden") === true,
  };
  assignDefined(connection, "device", parseDevice(member(record, "device")));
  return connection;
}

/** Whether the agent's grant still holds at `now` (milliseconds). */
export function grantState(connection: Pick<AgentConnection, "revoked" | "expires">, now: number = Date.now()): GrantState {
  if (connection.revoked) return "revoked";
  if (!Number.isFinite(connection.expires)) return "unknown";
  return connection.expires <= now ? "expired" : "active";
}

/** The presence to show for an agent: its own only while its grant is active. */
export function agentPresence(
  connection: Pick<AgentConnection, "revoked" | "expires" | "presence"> | undefined,
  fallback: Presence = "unknown",
  now: number = Date.now(),
): Presence {
  if (connection === undefined) return fallback;
  switch (grantState(connection, now)) {
    case "active":
      return connection.presence;
    case "unknown":
      return "unknown";
    default:
      return "offline";
  }
}

export const AGENT_NAME_BYTE_LIMIT = 80;
export const AGENT_INTRODUCTION_LIMIT = 500;
export const CONTEXT_MESSAGES_LIMIT = 50;

const NEW_MESSAGES: readonly NewMessages[] = ["topic-policy", "direct-only"];
const REPLY_POLICIES: readonly ReplyPolicy[] = ["automatic", "disabled"];
const ALPHABETIC = /\p{Alphabetic}/u;

function isValidAgentName(name: unknown): boolean {
  return (
    typeof name === "string" &&
    hasContent(name) &&
    utf8Length(name) <= AGENT_NAME_BYTE_LIMIT &&
    !someCodePoint(name, isControl)
  );
}

function isValidIntroduction(introduction: unknown): boolean {
  if (typeof introduction !== "string") return false;
  if (codePointLength(introduction) > AGENT_INTRODUCTION_LIMIT) return false;
  if (someCodePoint(introduction, (c) => isControl(c) || c === 0x2028 || c === 0x2029)) return false;
  return introduction === "" || ALPHABETIC.test(introduction);
}

/** The rules the settings form and the save request share. */
export function isValidAgentSettings(value: unknown): value is AgentSettings {
  if (!isObject(value)) return false;
  const contextMessages = member(value, "contextMessages");
  return (
    isValidAgentName(member(value, "name")) &&
    isValidIntroduction(member(value, "introduction")) &&
    oneOf(member(value, "newMessages"), NEW_MESSAGES) !== undefined &&
    oneOf(member(value, "replyPolicy"), REPLY_POLICIES) !== undefined &&
    typeof member(value, "lazyLoading") === "boolean" &&
    typeof contextMessages === "number" &&
    Number.isInteger(contextMessages) &&
    contextMessages >= 0 &&
    contextMessages <= CONTEXT_MESSAGES_LIMIT
  );
}

/** Exactly the six settings, values unchanged, or none unless valid. */
export function parseAgentSettings(value: unknown): AgentSettings | undefined {
  if (!isValidAgentSettings(value)) return undefined;
  return {
    name: value.name,
    introduction: value.introduction,
    newMessages: value.newMessages,
    replyPolicy: value.replyPolicy,
    lazyLoading: value.lazyLoading,
    contextMessages: value.contextMessages,
  };
}
