// Builders shared by the model's tests.

/** A well-formed id: the prefix, "_" and 32 hex digits derived from `n`. */
export function makeId(prefix: string, n: number): string {
  return `${prefix}_${n.toString(16).padStart(32, "0")}`;
}

export const INVALID = { status: 0, code: "invalid_response" };

/** Runs `read` and returns what it threw, or "no failure". */
export function failureOf(read: () => unknown): unknown {
  try {
    read();
  } catch (error) {
    return error;
  }
  return "no failure";
}

/** A valid message record of conversation `conversation` at `sequence`. */
export function messageAt(conversation: string, sequence: number, overrides: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    conversation_id: conversation,
    message_id: makeId("msg", sequence),
    sequence,
    actor_name: "Ann",
    actor_type: "human",
    actor_id: makeId("usr", 1),
    payload: { text: `message ${sequence}` },
    created_at: "2024-03-05T10:20:30Z",
    ...overrides,
  };
}
