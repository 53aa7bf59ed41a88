import { describe, expect, it } from "vitest";
import type { ErrorReply } from "../desktop/errors";
import type { MentionCandidate } from "../model/records";
import {
  type Draft,
  type DraftAttempt,
  type DraftPhase,
  canStartCheck,
  canStartSend,
  checkedDraft,
  editedDraft,
  emptyDraft,
  failedSendDraft,
  isDiscardable,
  resendConfirmation,
  sendError,
} from "./conversationDraft";
import { settledDraft } from "./keptDrafts";

const PHASES: readonly DraftPhase[] = [
  "ready",
  "sending",
  "uncertain",
  "checking",
  "checked",
  "checkFailed",
  "blocked",
  "confirm",
];

const ATTEMPT: DraftAttempt = {
  op: "send",
  kind: "dm",
  id: "conv_00000000000000000000000000000001",
  text: "hello",
  key: "0123456789abcdef0123456789abcdef",
};

const MENTION: MentionCandidate = {
  id: "usr_00000000000000000000000000000002",
  name: "Bo",
  type: "human",
  owner: "",
  presence: "online",
};

function draftIn(phase: DraftPhase, extra: Partial<Draft> = {}): Draft {
  return { text: " hello ", phase, ...extra };
}

describe("which phases allow which move", () => {
  // One row per phase: [phase, edit, discard, discard once the room is gone,
  // first send, resend, check, open warning, close warning]
  const table: Array<[DraftPhase, boolean, boolean, boolean, boolean, boolean, boolean, boolean, boolean]> = [
    ["ready", true, true, true, true, false, false, false, false],
    ["sending", false, false, false, false, false, false, false, false],
    ["uncertain", false, false, true, false, false, true, false, false],
    ["checking", false, false, false, false, false, false, false, false],
    ["checked", false, true, true, false, false, true, true, false],
    ["checkFailed", false, false, true, false, false, true, false, false],
    ["blocked", false, true, true, false, false, true, false, false],
    ["confirm", false, false, true, false, true, false, false, true],
  ];

  it("covers every phase once", () => {
    expect(table.map(([phase]) => phase)).toEqual(PHASES);
  });

  it.each(table)("%s", (phase, edit, discard, discardGone, send, resend, check, open, close) => {
    const draft = draftIn(phase);
    expect(editedDraft(draft, { text: "x" }, undefined) !== undefined).toBe(edit);
    expect(isDiscardable(draft)).toBe(discard);
    expect(isDiscardable(draft, false)).toBe(discardGone);
    expect(canStartSend(draft, false)).toBe(send);
    expect(canStartSend(draft, true)).toBe(resend);
    expect(canStartCheck(draft)).toBe(check);
    expect(resendConfirmation(draft, true, true) !== undefined).toBe(open);
    expect(resendConfirmation(draft, false, true) !== undefined).toBe(close);
  });

  it.each([
    ["blank text", "  \n\t "],
    ["a NUL", "a\u0000b"],
    ["10,001 code points", "x".repeat(10_001)],
  ])("refuses to send %s", (_, text) => {
    expect(canStartSend({ text, phase: "ready" }, false)).toBe(false);
    expect(canStartSend({ text, phase: "confirm" }, true)).toBe(false);
  });

  it("never opens the duplicate warning where the room cannot take messages", () => {
    expect(resendConfirmation(draftIn("checked"), true, false)).toBeUndefined();
    expect(resendConfirmation(draftIn("checked", { attempt: ATTEMPT }), true, true)).toEqual({
      ...draftIn("checked", { attempt: ATTEMPT }),
      phase: "confirm",
    });
    expect(resendConfirmation(draftIn("confirm", { attempt: ATTEMPT }), false, false)?.phase).toBe("checked");
  });
});

describe("editedDraft", () => {
  it("creates a topic draft from the empty draft with the topic's audience", () => {
    expect(editedDraft(emptyDraft, { text: "hi" }, "private")).toEqual({ text: "hi", phase: "ready", visibility: "private" });
    expect(editedDraft(emptyDraft, { text: "hi" }, undefined)).toEqual({ text: "hi", phase: "ready" });
  });

  it("keeps the audience of the first edit, and takes one while the draft has none", () => {
    expect(editedDraft({ text: "a", phase: "ready", visibility: "private" }, { text: "b" }, "public")?.visibility).toBe("private");
    expect(editedDraft({ text: "a", phase: "ready" }, { text: "b" }, "public")?.visibility).toBe("public");
  });

  it("writes the patch's members over the draft and clears the last refusal", () => {
    const before: Draft = { text: "a", phase: "ready", error: "mentionInvalid", mention: MENTION, visibility: "public" };
    expect(editedDraft(before, { mention: undefined }, "public")).toEqual({ text: "a", phase: "ready", visibility: "public" });
    expect(editedDraft(before, { text: "b" }, "public")).toEqual({ text: "b", phase: "ready", mention: MENTION, visibility: "public" });
  });

  it("drops the reply preview with the reply, and only then", () => {
    const replying: Draft = {
      text: "a",
      phase: "ready",
      reply: "msg_00000000000000000000000000000003",
      replyPreview: { actor: "Cy", text: "earlier" },
      error: "replyInvalid",
    };
    expect(editedDraft(replying, { reply: undefined }, undefined)).toEqual({ text: "a", phase: "ready" });
    expect(editedDraft(replying, { text: "b" }, undefined)).toEqual({
      text: "b",
      phase: "ready",
      reply: replying.reply,
      replyPreview: replying.replyPreview,
    });
  });

  it("never leaves a member that is present without a value", () => {
    const edited = editedDraft({ text: "a", phase: "ready", reply: "msg_00000000000000000000000000000003" }, { reply: undefined }, undefined);
    expect(Object.keys(edited ?? {})).toEqual(["text", "phase"]);
  });
});

describe("sendError", () => {
  it.each<[string, ErrorReply, ReturnType<typeof sendError>]>([
    ["a gone room", { status: 404, code: "not_found" }, { phase: "blocked", error: "sendingBlocked" }],
    ["a gone error with any code", { status: 410, code: "whatever" }, { phase: "blocked", error: "sendingBlocked" }],
    ["a closed topic", { status: 409, code: "topic_not_open" }, { phase: "blocked", error: "sendingBlocked" }],
    ["an agent that takes no messages", { status: 422, code: "agent_dm_unavailable" }, { phase: "blocked", error: "sendingBlocked" }],
    ["a reply target not in its thread", { status: 400, code: "invalid_reply_to" }, { phase: "ready", error: "replyInvalid" }],
    ["a deleted reply target", { status: 409, code: "topic_message_unavailable" }, { phase: "ready", error: "replyInvalid" }],
    // The gone rule comes first.
    ["a deleted reply target, status 404", { status: 404, code: "topic_message_unavailable" }, { phase: "blocked", error: "sendingBlocked" }],
    ["a deleted reply target, status 410", { status: 410, code: "topic_message_unavailable" }, { phase: "blocked", error: "sendingBlocked" }],
    ["a changed audience", { status: 409, code: "topic_visibility_changed" }, { phase: "ready", error: "topicScopeChanged" }],
    ["a mention no longer there", { status: 422, code: "invalid_reply_target" }, { phase: "ready", error: "mentionInvalid" }],
    ["a lost answer", { status: 503, code: "request_unconfirmed" }, { phase: "uncertain" }],
    ["a time-out", { status: 504, code: "daemon_timeout" }, { phase: "uncertain" }],
    ["no runtime", { status: 503, code: "daemon_unavailable" }, { phase: "uncertain" }],
    ["an echo that did not read", { status: 0, code: "invalid_response" }, { phase: "uncertain" }],
    ["a broken channel", { status: 0, code: "ipc_unavailable" }, { phase: "uncertain" }],
    ["a peer that failed its checks", { status: 403, code: "untrusted_daemon_peer" }, { phase: "uncertain" }],
    ["a 404 cache miss", { status: 404, code: "cache_miss" }, { phase: "uncertain" }],
  ])("%s", (_, error, expected) => {
    expect(sendError(error)).toEqual(expected);
  });
});

describe("failedSendDraft", () => {
  const before: Draft = { text: "hello", phase: "ready", error: "replyInvalid" };
  const beforeResend: Draft = { text: "hello", phase: "confirm", attempt: ATTEMPT, error: "replyInvalid" };

  it.each<[string, Draft, ReturnType<typeof sendError>, DraftAttempt | undefined, Draft]>([
    ["resend, unknown outcome: the attempt stays, the error too", beforeResend, { phase: "uncertain" }, ATTEMPT, { ...beforeResend, phase: "uncertain" }],
    // A refusal proves nothing was delivered: sending the same request again would loop.
    ["resend blocked", beforeResend, { phase: "blocked", error: "sendingBlocked" }, ATTEMPT, { text: "hello", phase: "blocked", error: "sendingBlocked" }],
    ["resend, audience changed", beforeResend, { phase: "ready", error: "topicScopeChanged" }, ATTEMPT, { text: "hello", phase: "ready", error: "topicScopeChanged" }],
    ["resend, reply target gone", beforeResend, { phase: "ready", error: "replyInvalid" }, ATTEMPT, { text: "hello", phase: "ready", error: "replyInvalid" }],
    ["resend, mention gone", beforeResend, { phase: "ready", error: "mentionInvalid" }, ATTEMPT, { text: "hello", phase: "ready", error: "mentionInvalid" }],
    // Nothing left the page without an attempt, first send or resend.
    ["resend that failed before its attempt was built", { text: "hello", phase: "confirm" }, { phase: "uncertain" }, undefined, { text: "hello", phase: "ready", error: "postingCheckFailed" }],
    ["first send, unknown outcome after the attempt was built", before, { phase: "uncertain" }, ATTEMPT, { ...before, phase: "uncertain", attempt: ATTEMPT }],
    ["first send, unknown outcome before the attempt was built", before, { phase: "uncertain" }, undefined, { text: "hello", phase: "ready", error: "postingCheckFailed" }],
    ["first send refused: blocked, no attempt", before, { phase: "blocked", error: "sendingBlocked" }, ATTEMPT, { text: "hello", phase: "blocked", error: "sendingBlocked" }],
    ["first send refused: editable, no attempt", before, { phase: "ready", error: "mentionInvalid" }, ATTEMPT, { text: "hello", phase: "ready", error: "mentionInvalid" }],
  ])("%s", (_, draft, failure, attempt, expected) => {
    expect(failedSendDraft(draft, failure, attempt)).toEqual(expected);
  });

  it("keeps the text whatever the failure", () => {
    for (const failure of [sendError({ status: 404, code: "not_found" }), sendError({ status: 503, code: "request_unconfirmed" })]) {
      for (const phase of ["ready", "confirm"] as const) {
        expect(failedSendDraft({ text: " typed ", phase }, failure, ATTEMPT).text).toBe(" typed ");
      }
    }
  });
});

describe("settledDraft", () => {
  it.each<[DraftPhase, boolean, DraftPhase]>([
    ["ready", false, "ready"],
    ["blocked", false, "blocked"],
    ["sending", true, "uncertain"],
    ["sending", false, "ready"],
    ["checking", true, "uncertain"],
    ["checked", true, "uncertain"],
    ["checkFailed", true, "uncertain"],
    ["confirm", true, "uncertain"],
    ["uncertain", true, "uncertain"],
  ])("%s, attempt recorded %s: %s", (phase, recorded, expected) => {
    const draft = draftIn(phase, recorded ? { attempt: ATTEMPT, error: "sendingBlocked" } : { error: "sendingBlocked" });
    // A pressed Send that ends before its request left says so.
    const error = phase === "sending" && !recorded ? "sendInterrupted" : "sendingBlocked";
    expect(settledDraft(draft)).toEqual({ ...draft, phase: expected, error });
    if (expected === phase) expect(settledDraft(draft)).toBe(draft);
  });
});

describe("checkedDraft", () => {
  it.each<[DraftPhase, boolean, boolean, DraftPhase]>([
    ["uncertain", true, false, "checked"],
    ["uncertain", false, true, "checkFailed"],
    ["checked", true, true, "checked"],
    ["checked", false, true, "checkFailed"],
    ["checkFailed", true, true, "checked"],
    ["checkFailed", false, true, "checkFailed"],
    ["blocked", true, true, "ready"],
    ["blocked", true, false, "blocked"],
    ["blocked", false, true, "blocked"],
  ])("from %s, history read %s, can send %s: %s", (phase, read, canSend, expected) => {
    const before = draftIn(phase, { attempt: ATTEMPT, error: "sendingBlocked" });
    expect(checkedDraft(before, read, canSend)).toEqual({ ...before, phase: expected });
  });
});
