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
