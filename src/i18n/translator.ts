// Looks texts up by key in the current language.

import type { Locale } from "./locale";
import { texts, type TextFamily, type TextKey } from "./texts";

export interface Translate {
  /** The text of a key; a key missing from the table shows as itself. */
  (key: TextKey): string;
  /**
   * The text of a key built from a family prefix and a value reported at
   * run time; a value the table lacks shows the built key itself.
   */
  family(prefix: TextFamily, value: string): string;
}

function lookup(key: string, column: 0 | 1): string {
  if (!Object.hasOwn(texts, key)) return key;
  return texts[key as TextKey][column];
}

/** The lookup function for a locale: Chinese only for exactly "zh-CN". */
export function translator(locale: Locale | string): Translate {
  const column = locale === "zh-CN" ? 1 : 0;
  const t = ((key: TextKey) => lookup(key, column)) as Translate;
  t.family = (prefix, value) => lookup(prefix + value, column);
  return t;
}
