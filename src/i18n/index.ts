export { texts, type TextFamily, type TextKey } from "./texts";
export { translator, type Translate } from "./translator";
export { fill, format, type PlaceholdersOf, type PlaceholderValues } from "./placeholders";
export { formatClock, formatRecentDate, withClock } from "./times";
export { initialLocale, isLocale, localeStorageKey, saveLocale, type Locale } from "./locale";
