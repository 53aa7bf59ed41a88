import { describe, expect, it } from "vitest";
import {
  capMarks,
  codePointLength,
  MARKS_PER_CHARACTER,
  sanitizeName,
  sanitizePreview,
  sanitizeText,
  takeCodePoints,
  trimText,
  utf8Length,
} from "./text";

const ALL_WHITE_SPACE =
  "\t\n\u000b\f\r \u00a0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200a\u2028\u2029\u202f\u205f\u3000\ufeff";

describe("counting", () => {
  it("counts a character outside the BMP once as a code point, twice as UTF-16, four times as UTF-8", () => {
    const text = "a\u{1f600}é中";
    expect(codePointLength(text)).toBe(4);
    expect(text.length).toBe(5);
    expect(utf8Length(text)).toBe(1 + 4 + 2 + 3);
  });

  it("never cuts a surrogate pair", () => {
    expect(takeCodePoints("\u{1f600}\u{1f601}x", 1)).toBe("\u{1f600}");
    expect(takeCodePoints("ab", 5)).toBe("ab");
  });

  it("trims exactly the white-space set, and nothing else", () => {
    expect(trimText(`${ALL_WHITE_SPACE}x${ALL_WHITE_SPACE}`)).toBe("x");
    expect(trimText("\u0085x\u200b")).toBe("\u0085x\u200b");
  });
});

describe("sanitizeName", () => {
  it.each([
    ["a non-text", 42, ""],
    ["blanks around, BEL at the end of the name", "  Ann\u0007  ", "Ann"],
    ["a control behind a blank leaves the blank", " Ann \u0007", "Ann "],
    ["bidirectional controls are deleted", "\u202eAnn\u2066", "Ann"],
    ["inner line breaks are controls", "A\nB", "AB"],
    ["only white space", " \u3000 ", ""],
  ])("%s", (_name, value, expected) => {
    expect(sanitizeName(value)).toBe(expected);
  });

  it("keeps the first 160 code points, a character outside the BMP counting once", () => {
    const long = "\u{1f600}".repeat(200);
    const result = sanitizeName(long);
    expect(codePointLength(result)).toBe(160);
    expect(result.length).toBe(320);
  });
});

describe("sanitizeText", () => {
  it.each([
    ["a non-text", null, undefined],
    ["keeps tab, line feed and carriage return inside", " a\tb\r\nc\u0000\u202a ", "a\tb\r\nc"],
    ["nothing left", "\u0001\u202e ", undefined],
  ])("%s", (_name, value, expected) => {
    expect(sanitizeText(value)).toBe(expected);
  });

  it("cuts at the limit in code points", () => {
    expect(sanitizeText("x".repeat(20_001))).toHaveLength(20_000);
    expect(sanitizeText("\u{1f600}".repeat(5), 2)).toBe("\u{1f600}\u{1f600}");
  });
});

describe("sanitizePreview", () => {
  it("turns controls into blanks and runs of white space into one blank", () => {
    expect(sanitizePreview("  one\n\n\ttwo\u0007three\u202e four  ")).toBe("one two three four");
  });

  it("gives none for nothing and cuts at 320 code points", () => {
    expect(sanitizePreview("\u0001")).toBeUndefined();
    expect(sanitizePreview(3)).toBeUndefined();
    expect(codePointLength(sanitizePreview("é".repeat(400)) ?? "")).toBe(320);
  });
});

describe("capMarks", () => {
  const acute = "\u0301";
  it.each([
    ["a letter under hundreds of marks keeps the first ones", `a${acute.repeat(300)}b`, `a${acute.repeat(MARKS_PER_CHARACTER)}b`],
    ["each letter is capped on its own", `${`x${acute.repeat(20)}`.repeat(3)}`, `x${acute.repeat(MARKS_PER_CHARACTER)}`.repeat(3)],
    ["marks of every kind count: spacing, enclosing", `k${"\u093e\u20dd".repeat(10)}`, `k${"\u093e\u20dd".repeat(MARKS_PER_CHARACTER / 2)}`],
    ["Vietnamese, Hebrew points and a keycap are left alone", "Việt \u05e9\u05c1\u05b8\u0591 1\ufe0f\u20e3", "Việt \u05e9\u05c1\u05b8\u0591 1\ufe0f\u20e3"],
    ["a family emoji joined by zero-width joiners is left alone", "\u{1f468}\u200d\u{1f469}\u200d\u{1f467}", "\u{1f468}\u200d\u{1f469}\u200d\u{1f467}"],
  ])("%s", (_name, text, expected) => {
    expect(capMarks(text)).toBe(expected);
  });

  it("caps names, texts and excerpts as they are read", () => {
    const heavy = `N${acute.repeat(150)}`;
    const capped = `N${acute.repeat(MARKS_PER_CHARACTER)}`;
    expect(sanitizeName(heavy)).toBe(capped);
    expect(sanitizeText(heavy)).toBe(capped);
    expect(sanitizePreview(heavy)).toBe(capped);
  });
});
