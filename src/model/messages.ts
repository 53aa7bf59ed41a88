// Readers of single messages and of the people and agents a message can
// ask to reply.

import { parseDate } from "./dates";
import { assignDefined, member, type Mutable } from "./json";
import type { ActorKind, MentionCandidate, ReplyPreview, TimelineMessage } from "./records";
import { sanitizeName, sanitizePreview } from "./text";
import { checkAvatarUrl, checkId, readCount, readPresence } from "./values";

export const MESSAGE_TEXT_UNIT_LIMIT = 40_000;
export const MESSAGE_FILE_LIMIT = 10;

/** A person or agent that may be mentioned, or none. */
export function parseMentionCandidate(record: unknown): MentionCandidate | undefined {
  const type = member(record, "type");
  if (type !== "human" && type !== "agent") return undefined;
  const id = checkId(member(record, "id"), type === "agent" ? "agtc" : "usr");
  const name = sanitizeName(member(record, "name"));
  if (id === undefined || name === "") return undefined;
  const candidate: Mutable<MentionCandidate> = {
    id,
    name,
    type,
    owner: sanitizeName(member(record, "owner_display_name")),
    presence: readPresence(member(record, "online_status")),
  };
  assignDefined(candidate, "avatar", checkAvatarUrl(member(record, "avatar_url")));
  return candidate;
}

function actorKind(value: unknown): ActorKind | undefined {
  return value === "agent" || value === "human" ? value : undefined;
}

function readFiles(attachments: unknown): string[] | undefined {
  if (!Array.isArray(attachments)) return undefined;
  const files: string[] = [];
  for (const attachment of attachments.slice(0, MESSAGE_FILE_LIMIT)) {
    const name = sanitizeName(member(attachment, "name"));
    if (name !== "") files.push(name);
  }
  return files;
}

/**
 * One message of the conversation `conversationId`, or none when it belongs
 * elsewhere or breaks the rules. The text is kept exactly as sent.
 */
export function parseMessage(record: unknown, conversationId: string): TimelineMessage | undefined {
  if (member(record, "conversation_id") !== conversationId) return undefined;
  const id = checkId(member(record, "message_id"), "msg");
  const sequence = readCount(member(record, "sequence"));
  const actorName = sanitizeName(member(record, "actor_name"));
  const actorType = member(record, "actor_type");
  const payload = member(record, "payload");
  const text = member(payload, "text");
  if (id === undefined || sequence < 1 || actorName === "") return undefined;
  if (typeof actorType !== "string" || actorType === "") return undefined;
  if (typeof text === "string" && text.length > MESSAGE_TEXT_UNIT_LIMIT) return undefined;

  const owner = sanitizeName(member(record, "sender_display_name"));
  const request = member(record, "reply_request");
  const message: Mutable<TimelineMessage> = {
    id,
    sequence,
    actorName,
    actorType,
    owner: owner === "" ? actorName : owner,
    quote: member(record, "is_quote") === true,
    answered: checkId(member(request, "answered_by"), "msg") !== undefined,
    date: parseDate(member(record, "created_at")),
  };
  assignDefined(message, "text", typeof text === "string" ? text : undefined);
  assignDefined(message, "avatar", checkAvatarUrl(member(record, "sender_avatar_url")));
  assignDefined(message, "actor", checkId(member(record, "actor_id"), actorType === "agent" ? "agtc" : "usr"));

  const replyTo = checkId(member(record, "reply_to"), "msg");
  if (replyTo !== undefined && replyTo !== id) {
    message.replyTo = replyTo;
    const preview = member(record, "reply_preview");
    if (member(preview, "message_id") === replyTo) {
      const replyActor = sanitizeName(member(preview, "actor_name"));
      if (replyActor !== "") {
        message.replyActor = replyActor;
        const shown: Mutable<ReplyPreview> = { id: replyTo, actorName: replyActor };
        assignDefined(shown, "actorType", actorKind(member(preview, "actor_type")));
        const previewOwner = sanitizeName(member(preview, "sender_display_name"));
        assignDefined(shown, "owner", previewOwner === "" ? undefined : previewOwner);
        assignDefined(shown, "text", sanitizePreview(member(preview, "text")));
        message.replyPreview = shown;
      }
      message.replyText = sanitizeName(member(preview, "text"));
    }
  }

  assignDefined(message, "replyRequest", parseMentionCandidate(request));
  const title = sanitizeName(member(payload, "title"));
  assignDefined(message, "title", title === "" ? undefined : title);
  assignDefined(message, "files", readFiles(member(record, "attachments")));
  return message;
}
