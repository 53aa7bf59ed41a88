// Fills the named placeholders ({count}, {agent} …) of a looked-up text.

import type { Translate } from "./translator";
import type { TextKey, texts } from "./texts";

type NamesIn<S extends string> = S extends `${string}{${infer Name}}${infer Rest}`
  ? Name | NamesIn<Rest>
  : never;

/** The placeholder names that a key's texts hold. */
export type PlaceholdersOf<K extends TextKey> = NamesIn<(typeof texts)[K][0]>;

export type PlaceholderValues = Readonly<Record<string, string | number>>;

/**
 * Replaces the first occurrence of each named placeholder with its value.
 * Values are inserted as they are: they are never read as replacement
 * patterns ("$&" stays "$&") nor searched for further placeholders, so a
 * name that looks like "{total}" is shown as typed.
 */
export function fill(text: string, values: PlaceholderValues): string {
  const done = new Set<string>();
  return text.replace(/\{([A-Za-z][A-Za-z0-9]*)\}/g, (whole, name: string) => {
    if (done.has(name) || !Object.hasOwn(values, name)) return whole;
    done.add(name);
    return String(values[name]);
  });
}

/** Looks a key up and fills its placeholders; every placeholder is required. */
export function format<K extends TextKey>(
  t: Translate,
  key: K,
  values: Readonly<Record<PlaceholdersOf<K>, string | number>>,
): string {
  return fill(t(key), values);
}
