// A refresh reads the same lists again every few seconds, and most of the
// time nothing in them changed. Views skip rows whose record is the same
// object as before, so a list read keeps the objects it already holds for
// records that did not change, and the whole list when none did.

/**
 * Whether two values read from answers hold the same data: primitives,
 * arrays, maps and plain objects compared member by member.
 */
export function sameData(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a) || Array.isArray(b)) {
    return Array.isArray(a) && Array.isArray(b) && a.length === b.length && a.every((item, index) => sameData(item, b[index]));
  }
  if (a instanceof Map || b instanceof Map) {
    if (!(a instanceof Map && b instanceof Map) || a.size !== b.size) return false;
    for (const [key, value] of a) if (!b.has(key) || !sameData(value, b.get(key))) return false;
    return true;
  }
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((key) => Object.hasOwn(b, key) && sameData((a as Record<string, unknown>)[key], (b as Record<string, unknown>)[key]));
}

/**
 * The list `after`, with every record that equals the record of the same
 * id in `before` replaced by that earlier object; `before` itself when the
 * two hold the same records in the same order.
 */
export function keepIdentity<T extends { readonly id: string }>(before: readonly T[], after: readonly T[]): readonly T[] {
  const earlier = new Map(before.map((record) => [record.id, record]));
  const kept = after.map((record) => {
    const old = earlier.get(record.id);
    return old !== undefined && sameData(old, record) ? old : record;
  });
  return kept.length === before.length && kept.every((record, index) => record === before[index]) ? before : kept;
}
