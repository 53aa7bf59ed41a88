// Text rules shared by every reader. Lengths are in Unicode code points
// unless a caller says UTF-16 code units; the white-space set is spelled out
// so that every engine trims the same characters whatever its Unicode tables.

const WHITE_SPACE: ReadonlySet<number> = new Set([
  0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x20, 0xa0, 0x1680,
  0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200a,
  0x2028, 0x2029, 0x202f, 0x205f, 0x3000, 0xfeff,
]);

export function isWhiteSpace(codePoint: number): boolean {
  return WHITE_SPACE.has(codePoint);
}

/** Category Cc: U+0000 to U+001F and U+007F to U+009F. */
export function isControl(codePoint: number): boolean {
  return codePoint <= 0x1f || (codePoint >= 0x7f && codePoint <= 0x9f);
}

/** Embedding, override and isolate controls that can reorder shown text. */
export function isBidiControl(codePoint: number): boolean {
  return (codePoint >= 0x202a && codePoint <= 0x202e) || (codePoint >= 0x2066 && codePoint <= 0x2069);
}

function codePointAtStart(text: string): number {
  return text.codePointAt(0) ?? 0;
}

/** Removes white space at both ends. */
export function trimText(text: string): string {
  let start = 0;
  let end = text.length;
  // Every character of the set lies in the Basic Multilingual Plane, so one
  // UTF-16 unit is one character here.
  while (start < end && WHITE_SPACE.has(text.charCodeAt(start))) start += 1;
  while (end > start && WHITE_SPACE.has(text.charCodeAt(end - 1))) end -= 1;
  return text.slice(start, end);
}

/** The text holds at least one character outside the white-space set. */
export function hasContent(text: string): boolean {
  for (let index = 0; index < text.length; index += 1) {
    if (!WHITE_SPACE.has(text.charCodeAt(index))) return true;
  }
  return false;
}

export function codePointLength(text: string): number {
  let count = 0;
  for (const _ of text) count += 1;
  return count;
}

/** The first `limit` code points (a pair outside the BMP counts once). */
export function takeCodePoints(text: string, limit: number): string {
  let count = 0;
  let units = 0;
  for (const character of text) {
    if (count === limit) return text.slice(0, units);
    count += 1;
    units += character.length;
  }
  return text;
}

/** Length in UTF-8 bytes; a lone surrogate counts as its replacement (3). */
export function utf8Length(text: string): number {
  let bytes = 0;
  for (const character of text) {
    const codePoint = codePointAtStart(character);
    if (codePoint < 0x80) bytes += 1;
    else if (codePoint < 0x800) bytes += 2;
    else if (codePoint < 0x10000) bytes += 3;
    else bytes += 4;
  }
  return bytes;
}

export function someCodePoint(text: string, test: (codePoint: number) => boolean): boolean {
  for (const character of text) {
    if (test(codePointAtStart(character))) return true;
  }
  return false;
}

function mapCodePoints(text: string, map: (character: string, codePoint: number) => string): string {
  let result = "";
  for (const character of text) result += map(character, codePointAtStart(character));
  return result;
}

/** Replaces every run of white space by one blank. */
export function collapseWhiteSpace(text: string): string {
  let result = "";
  let inRun = false;
  for (let index = 0; index < text.length; index += 1) {
    const unit = text.charCodeAt(index);
    if (WHITE_SPACE.has(unit)) {
      if (!inRun) result += " ";
      inRun = true;
    } else {
      result += text[index];
      inRun = false;
    }
  }
  return result;
}

/**
 * The most combining marks one character may carry as shown. Laying out a
 * character under hundreds of stacked marks takes the page's text shaping
 * seconds, and no writing system stacks more than a handful; the marks past
 * this are left out.
 */
export const MARKS_PER_CHARACTER = 8;

const MARKS_BEYOND_LIMIT = new RegExp(`(\\p{M}{${MARKS_PER_CHARACTER}})\\p{M}+`, "gu");

/** The text with every run of combining marks cut to `MARKS_PER_CHARACTER`. */
export function capMarks(text: string): string {
  return text.replace(MARKS_BEYOND_LIMIT, "$1");
}

export const NAME_LIMIT = 160;
export const TEXT_LIMIT = 20_000;
export const PREVIEW_LIMIT = 320;

/**
 * A name to show on one line: trimmed, without control or bidirectional
 * characters, at most 160 code points, its runs of combining marks capped;
 * the empty text for a non-text.
 * Trimming comes first, so a blank that stood behind a deleted control may
 * remain at an end.
 */
export function sanitizeName(value: unknown): string {
  if (typeof value !== "string") return "";
  const cleaned = mapCodePoints(trimText(value), (character, codePoint) =>
    isControl(codePoint) || isBidiControl(codePoint) ? "" : character,
  );
  return capMarks(takeCodePoints(cleaned, NAME_LIMIT));
}

/**
 * A longer text that keeps its lines: controls other than tab, line feed and
 * carriage return and the bidirectional controls are deleted, then trimmed,
 * and runs of combining marks capped; none when nothing is left.
 */
export function sanitizeText(value: unknown, limit: number = TEXT_LIMIT): string | undefined {
  if (typeof value !== "string") return undefined;
  const cleaned = mapCodePoints(value, (character, codePoint) => {
    const keptControl = codePoint === 0x09 || codePoint === 0x0a || codePoint === 0x0d;
    return (isControl(codePoint) && !keptControl) || isBidiControl(codePoint) ? "" : character;
  });
  const trimmed = trimText(cleaned);
  return trimmed === "" ? undefined : capMarks(takeCodePoints(trimmed, limit));
}

/** A one-line excerpt: controls become blanks, runs of white space one blank, runs of combining marks capped. */
export function sanitizePreview(value: unknown): string | undefined {
  if (typeof value !== "string") return undefined;
  const blanked = mapCodePoints(value, (character, codePoint) =>
    isControl(codePoint) || isBidiControl(codePoint) ? " " : character,
  );
  const trimmed = trimText(collapseWhiteSpace(blanked));
  return trimmed === "" ? undefined : capMarks(takeCodePoints(trimmed, PREVIEW_LIMIT));
}
