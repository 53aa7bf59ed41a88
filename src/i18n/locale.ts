// The page's language: chosen once at start from the stored choice or the
// browser's language, applied to the root element and remembered.

export type Locale = "en" | "zh-CN";

/** Browser storage key that remembers the chosen language. */
export const localeStorageKey = "orvek.locale";

/** True for the two languages the page has texts for. */
export function isLocale(value: unknown): value is Locale {
  return value === "en" || value === "zh-CN";
}

/**
 * The language the page starts in: a stored choice wins; without one, any
 * Chinese browser language gives Simplified Chinese, anything else English.
 * A storage that cannot be read gives English without asking the browser.
 */
export function initialLocale(): Locale {
  let stored: string | null;
  try {
    stored = window.localStorage.getItem(localeStorageKey);
  } catch {
    return "en";
  }
  if (isLocale(stored)) return stored;
  const language = typeof navigator === "undefined" ? "" : (navigator.language ?? "");
  return language.toLowerCase().startsWith("zh") ? "zh-CN" : "en";
}

/**
 * Applies a language to the page (the root element's `lang`) and remembers
 * it. A storage that refuses the write keeps the choice for this page only.
 */
export function saveLocale(locale: Locale): void {
  document.documentElement.setAttribute("lang", locale);
  try {
    window.localStorage.setItem(localeStorageKey, locale);
  } catch {
    // The choice then lasts until the page is reloaded.
  }
}
