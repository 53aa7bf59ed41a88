import { describe, expect, it } from "vitest";
import { findMentionTrigger, isSendableText } from "./composer";

describe("isSendableText", () => {
  it.each([
    ["a word", "hello", true],
    ["only white space", " \n\t\u3000", false],
    ["a NUL", "a\u0000b", false],
    ["10,000 code points outside the BMP", "\u{1f600}".repeat(10_000), true],
    ["10,001 code points", "a".repeat(10_001), false],
    // Counted as typed, as the composer's limit counts it, though it is sent trimmed.
    ["10,000 code points with a line break after them", `${"a".repeat(10_000)}\n`, false],
    ["9,997 code points with white space around", `  ${"a".repeat(9_997)}\n`, true],
  ])("%s", (_name, text, expected) => {
    expect(isSendableText(text)).toBe(expected);
  });
});

describe("findMentionTrigger", () => {
  it.each([
    ["after a blank at the end", "hi @bob", 7, { query: "bob", start: 3, end: 7 }],
    ["at the start", "@bo", 3, { query: "bo", start: 0, end: 3 }],
    ["just the @", "hi @", 4, { query: "", start: 3, end: 4 }],
    ["after a line feed", "hi\n@a", 5, { query: "a", start: 3, end: 5 }],
    ["caret inside the text", "@bob and more", 3, { query: "bo", start: 0, end: 3 }],
    ["48 letters", `@${"a".repeat(48)}`, 49, { query: "a".repeat(48), start: 0, end: 49 }],
    ["48 code points outside the BMP", `@${"\u{1f600}".repeat(48)}`, 97, { query: "\u{1f600}".repeat(48), start: 0, end: 97 }],
    ["49 letters", `@${"a".repeat(49)}`, 50, undefined],
    ["a letter right before the @", "mail@bob", 8, undefined],
    ["white space after the @", "@bo b", 5, undefined],
    ["two @", "@@bob", 5, undefined],
    ["no @", "hello", 5, undefined],
    ["a caret past the end", "@bob", 9, undefined],
    ["a negative caret", "@bob", -1, undefined],
  ])("%s", (_name, text, caret, expected) => {
    expect(findMentionTrigger(text, caret)).toStrictEqual(expected);
  });
});
