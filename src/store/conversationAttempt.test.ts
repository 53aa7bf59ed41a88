import { describe, expect, it } from "vitest";
import type { MentionCandidate, TimelineMessage } from "../model/records";
import { confirmsAttempt, directAttempt, topicAttempt } from "./conversationAttempt";

const KEY = "00112233445566778899aabbccddeeff";
const CONV = "conv_00000000000000000000000000000001";
const TOPIC = "topic_00000000000000000000000000000002";
const AGENT = "agtc_00000000000000000000000000000003";
const USER = "usr_00000000000000000000000000000004";
const ME = "usr_00000000000000000000000000000005";
const REPLIED = "msg_00000000000000000000000000000006";
const ROOT = "msg_00000000000000000000000000000007";
const MENTION: MentionCandidate = { id: AGENT, name: "Helper", type: "agent", owner: "Ann", presence: "online" };

describe("directAttempt", () => {
  it.each([
    ["agent conversation with a reply", { id: CONV, agent: AGENT }, { reply: REPLIED }, { reply_to: REPLIED }],
    ["agent conversation without a reply", { id: CONV, agent: AGENT }, {}, {}],
    ["person conversation names the person, never a reply", { id: CONV, user: USER }, { reply: REPLIED }, { recipient: USER }],
  ])("%s", (_, room, draft, extra) => {
    expect(directAttempt(room, { text: "  hi there \n", phase: "ready", ...draft }, KEY)).toEqual({
      op: "send",
      kind: "dm",
      id: CONV,
      text: "hi there",
      key: KEY,
      ...extra,
    });
  });
});

describe("topicAttempt", () => {
  it.each([
    ["plain post", {}, undefined, {}],
    ["reply in a thread with a root", { reply: REPLIED }, ROOT, { reply_to: REPLIED, root_id: ROOT }],
    ["reply to a message without a root", { reply: REPLIED }, undefined, { reply_to: REPLIED }],
    ["a mention", { mention: MENTION }, undefined, { mention: AGENT }],
  ])("%s", (_, draft, root, extra) => {
    expect(topicAttempt({ id: TOPIC }, { text: "\u3000post\u00a0", phase: "ready", visibility: "private", ...draft }, KEY, root)).toEqual({
      op: "publish_topic",
      id: TOPIC,
      text: "post",
      key: KEY,
      visibility: "private",
      ...extra,
    });
  });
});

describe("confirmsAttempt", () => {
  const echo: TimelineMessage = {
    id: "msg_00000000000000000000000000000008",
    sequence: 4,
    actorName: "Me",
    actorType: "human",
    owner: "Me",
    actor: ME,
    text: "post",
    quote: false,
    answered: false,
    date: 0,
  };
  const dm = directAttempt({ id: CONV, agent: AGENT }, { text: "post", phase: "ready", reply: REPLIED }, KEY);
  const topic = topicAttempt({ id: TOPIC }, { text: "post", phase: "ready", visibility: "public" }, KEY, undefined);
  const topicReply = topicAttempt({ id: TOPIC }, { text: "post", phase: "ready", visibility: "public", reply: REPLIED }, KEY, ROOT);

  it.each<[string, TimelineMessage | undefined, typeof dm | typeof topic, boolean]>([
    ["own message, same text (direct)", echo, dm, true],
    ["own message, same text (topic)", echo, topic, true],
    ["own reply with the reply link", { ...echo, quote: true, replyTo: REPLIED }, topicReply, true],
    ["no message", undefined, dm, false],
    ["an agent's message", { ...echo, actorType: "agent" }, dm, false],
    ["another person's message", { ...echo, actor: USER }, dm, false],
    ["untrimmed text", { ...echo, text: " post" }, dm, false],
    ["no text", { ...echo, text: undefined }, dm, false],
    ["a topic reply without the quote flag", { ...echo, replyTo: REPLIED }, topicReply, false],
    ["a topic reply to another message", { ...echo, quote: true, replyTo: ROOT }, topicReply, false],
    ["a quote where no reply was sent", { ...echo, quote: true }, topic, false],
    ["a reply link where none was sent", { ...echo, replyTo: REPLIED }, topic, false],
  ])("%s", (_, message, attempt, expected) => {
    expect(confirmsAttempt(message, attempt, ME)).toBe(expected);
  });
});
