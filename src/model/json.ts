// Answers arrive as untrusted JSON values. Members are read only when they
// are the object's own, so that names such as "constructor" or "__proto__"
// never reach the prototype chain.

export type JsonObject = Readonly<Record<string, unknown>>;

/** A JSON object: not null, not an array. */
export function isObject(value: unknown): value is JsonObject {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** The object's own member `name`, or undefined when it has none. */
export function member(value: unknown, name: string): unknown {
  if (!isObject(value) || !Object.prototype.hasOwnProperty.call(value, name)) return undefined;
  return value[name];
}

/** The member exists (with any value, null included). */
export function hasMember(value: unknown, name: string): boolean {
  return isObject(value) && Object.prototype.hasOwnProperty.call(value, name) && value[name] !== undefined;
}

/** The member is absent or null. */
export function isAbsentOrNull(value: unknown): value is undefined | null {
  return value === undefined || value === null;
}

/** The object's own member names with their values, in insertion order. */
export function entries(value: JsonObject): Array<[string, unknown]> {
  return Object.keys(value).map((key) => [key, value[key]]);
}

export type Mutable<T> = { -readonly [K in keyof T]: T[K] };

/** Writes `value` under `key` only when it exists, so absent stays absent. */
export function assignDefined<T, K extends keyof T>(target: Mutable<T>, key: K, value: T[K] | undefined): void {
  if (value !== undefined) target[key] = value as T[K];
}
