import { describe, expect, it } from "vitest";
import { parseMentionCandidate, parseMessage } from "./messages";
import { makeId } from "./testFixtures";

const CONV = makeId("conv", 1);
const MSG = makeId("msg", 2);
const PARENT = makeId("msg", 3);
const USER = makeId("usr", 4);
const AGENT = makeId("agtc", 5);

function messageRecord(overrides: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    conversation_id: CONV,
    message_id: MSG,
    sequence: 9,
    actor_name: "Ann",
    actor_type: "human",
    actor_id: USER,
    payload: { text: "  hello **there**  " },
    created_at: "2024-03-05T10:20:30Z",
    ...overrides,
  };
}

describe("parseMentionCandidate", () => {
  it("reads an agent with its owner", () => {
    expect(
      parseMentionCandidate({ id: AGENT, name: "Scout", type: "agent", owner_display_name: "Ann", online_status: "online" }),
    ).toStrictEqual({ id: AGENT, name: "Scout", type: "agent", owner: "Ann", presence: "online" });
  });

  it.each([
    ["an agent with a person id", { id: USER, name: "Scout", type: "agent" }],
    ["a person with an agent id", { id: AGENT, name: "Ann", type: "human" }],
    ["another type", { id: USER, name: "Ann", type: "bot" }],
    ["no name", { id: USER, name: " ", type: "human" }],
  ])("refuses %s", (_name, record) => {
    expect(parseMentionCandidate(record)).toBeUndefined();
  });
});

describe("parseMessage", () => {
  it("reads a plain message, its text unchanged", () => {
    expect(parseMessage(messageRecord(), CONV)).toStrictEqual({
      id: MSG,
      sequence: 9,
      actorName: "Ann",
      actorType: "human",
      owner: "Ann",
      text: "  hello **there**  ",
      actor: USER,
      quote: false,
      answered: false,
      date: Date.UTC(2024, 2, 5, 10, 20, 30),
    });
  });

  it("reads a reply with its preview, request, title and files", () => {
    const message = parseMessage(
      messageRecord({
        actor_type: "agent",
        actor_id: AGENT,
        sender_display_name: "Ann",
        is_quote: true,
        reply_to: PARENT,
        reply_preview: {
          message_id: PARENT,
          actor_name: "Bo",
          actor_type: "human",
          sender_display_name: "",
          text: "line one\n\nline\u0007two",
        },
        reply_request: { id: AGENT, name: "Scout", type: "agent", answered_by: MSG },
        payload: { text: "ok", title: "  Summary " },
        attachments: [{ name: "a.txt" }, { name: "\u0007" }, ...Array.from({ length: 12 }, (_, i) => ({ name: `f${i}` }))],
      }),
      CONV,
    );
    expect(message).toMatchObject({
      actor: AGENT,
      owner: "Ann",
      quote: true,
      replyTo: PARENT,
      replyActor: "Bo",
      replyPreview: { id: PARENT, actorName: "Bo", actorType: "human", text: "line one line two" },
      replyText: "line onelinetwo",
      replyRequest: { id: AGENT, name: "Scout", type: "agent", owner: "", presence: "unknown" },
      answered: true,
      title: "Summary",
      files: ["a.txt", "f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7"],
    });
    expect(message?.replyPreview && "owner" in message.replyPreview).toBe(false);
  });

  it("ignores a reply to itself and a preview of another message", () => {
    expect(parseMessage(messageRecord({ reply_to: MSG }), CONV)?.replyTo).toBeUndefined();
    const other = parseMessage(
      messageRecord({ reply_to: PARENT, reply_preview: { message_id: makeId("msg", 9), actor_name: "Bo", text: "x" } }),
      CONV,
    );
    expect(other?.replyTo).toBe(PARENT);
    expect(other).not.toHaveProperty("replyActor");
    expect(other).not.toHaveProperty("replyPreview");
    expect(other).not.toHaveProperty("replyText");
  });

  it("keeps the reply text but no preview when the replied author has no name", () => {
    const message = parseMessage(
      messageRecord({ reply_to: PARENT, reply_preview: { message_id: PARENT, actor_name: "", text: "x" } }),
      CONV,
    );
    expect(message).not.toHaveProperty("replyPreview");
    expect(message?.replyText).toBe("x");
  });

  it("takes the actor id of the actor's kind only", () => {
    expect(parseMessage(messageRecord({ actor_type: "agent", actor_id: USER }), CONV)).not.toHaveProperty("actor");
    expect(parseMessage(messageRecord({ actor_type: "system", actor_id: USER }), CONV)?.actor).toBe(USER);
  });

  it("accepts 40,000 UTF-16 units of text and a missing text", () => {
    expect(parseMessage(messageRecord({ payload: { text: "\u{1f600}".repeat(20_000) } }), CONV)).toBeDefined();
    const noText = parseMessage(messageRecord({ payload: { title: "T" } }), CONV);
    expect(noText).toBeDefined();
    expect(noText).not.toHaveProperty("text");
  });

  it.each([
    ["another conversation", { conversation_id: makeId("conv", 8) }],
    ["sequence 0", { sequence: 0 }],
    ["a fractional sequence", { sequence: 1.5 }],
    ["a malformed message id", { message_id: "msg_1" }],
    ["no actor name", { actor_name: "\u202a" }],
    ["an empty actor type", { actor_type: "" }],
    ["a text over 40,000 UTF-16 units", { payload: { text: "a".repeat(40_001) } }],
  ])("refuses %s", (_name, overrides) => {
    expect(parseMessage(messageRecord(overrides), CONV)).toBeUndefined();
  });
});
