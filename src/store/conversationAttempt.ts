// Building the request of a send and judging the service's echo of it.

import type { Room, TimelineMessage } from "../model/records";
import { trimText } from "../model/text";
import type { DirectAttempt, Draft, TopicAttempt } from "./conversationDraft";

type Writable<T> = { -readonly [K in keyof T]: T[K] };

/**
 * The send of a direct conversation: an agent conversation carries the
 * reply link, a person conversation names the person.
 */
export function directAttempt(room: Pick<Room, "id" | "agent" | "user">, draft: Draft, key: string): DirectAttempt {
  const attempt: Writable<DirectAttempt> = { op: "send", kind: "dm", id: room.id, text: trimText(draft.text), key };
  if (room.agent !== undefined) {
    if (draft.reply !== undefined) attempt.reply_to = draft.reply;
  } else if (room.user !== undefined) {
    attempt.recipient = room.user;
  }
  return attempt;
}

/**
 * The post of a topic message for the audience the draft was written for.
 * `rootId` is the root of the replied message's thread, when it has one.
 */
export function topicAttempt(
  room: Pick<Room, "id">,
  draft: Draft & { readonly visibility: NonNullable<Draft["visibility"]> },
  key: string,
  rootId: string | undefined,
): TopicAttempt {
  const attempt: Writable<TopicAttempt> = {
    op: "publish_topic",
    id: room.id,
    text: trimText(draft.text),
    key,
    visibility: draft.visibility,
  };
  if (draft.reply !== undefined) {
    attempt.reply_to = draft.reply;
    if (rootId !== undefined) attempt.root_id = rootId;
  }
  if (draft.mention !== undefined) attempt.mention = draft.mention.id;
  return attempt;
}

/**
 * The echo confirms the send only when it is this person's own message with
 * exactly the text sent and, for a topic post, the reply link sent. Anything
 * else leaves the outcome open.
 */
export function confirmsAttempt(
  message: TimelineMessage | undefined,
  attempt: DirectAttempt | TopicAttempt,
  accountId: string,
): message is TimelineMessage {
  if (message === undefined) return false;
  if (message.actorType !== "human" || message.actor !== accountId || message.text !== attempt.text) return false;
  if (attempt.op === "publish_topic") {
    const replies = attempt.reply_to !== undefined;
    if (message.quote !== replies || message.replyTo !== attempt.reply_to) return false;
  }
  return true;
}
