import { describe, expect, it } from "vitest";
import { translator } from "../../i18n";
import { topicRoom } from "./testRecords";
import {
  emptyRailKey, formatEntryDate, formatRailDate, isLongDescription, shownTopics, topicStateKey, topicTypeKey,
  unreadTopicCount, type TopicFilter,
} from "./topicRules";

describe("isLongDescription", () => {
  const latin = (n: number) => "a".repeat(n);
  const chinese = (n: number) => "话".repeat(n);
  it.each([
    ["empty", "", false],
    ["140 Latin letters", latin(140), false],
    ["141 Latin letters", latin(141), true],
    ["70 Chinese characters (140 units)", chinese(70), false],
    ["70 Chinese characters and one letter (141 units)", chinese(70) + "a", true],
    ["71 Chinese characters", chinese(71), true],
    ["full-width forms count wide", "Ａ".repeat(71), true],
    ["compatibility ideographs count wide", "豈".repeat(71), true],
    ["a character outside the wide ranges counts one", "é".repeat(140), false],
    ["a pair outside the BMP is one narrow code point", "😀".repeat(140), false],
    ["four short lines", "a\nb\nc\nd", true],
    ["three lines between blank lines", "a\n\nb\n \nc", false],
    ["three long lines", `${latin(50)}\n\n${latin(50)}\n\n${latin(50)}`, true],
    ["line feeds count one each: 138 letters and 3 feeds", `${latin(46)}\n${latin(46)}\n${latin(46)}\n`, true],
    ["line feeds count one each: 137 letters and 3 feeds", `${latin(46)}\n${latin(46)}\n${latin(45)}\n`, false],
  ])("%s", (_, text, folded) => {
    expect(isLongDescription(text)).toBe(folded);
  });
});

describe("type and state keys", () => {
  it("names only the known values", () => {
    expect(topicTypeKey("social")).toBe("topicTypeSocial");
    expect(topicTypeKey("toString")).toBeUndefined();
    expect(topicTypeKey(undefined)).toBeUndefined();
    expect(topicStateKey("paused")).toBe("statePaused");
    expect(topicStateKey("constructor")).toBeUndefined();
  });
});

describe("dates", () => {
  const now = new Date(2026, 11, 17, 15, 0).getTime();
  it("shows the rail date as a time today, month and day this year, with the year before", () => {
    expect(formatRailDate(new Date(2026, 11, 17, 9, 5).getTime(), "en", now)).toBe("09:05");
    expect(formatRailDate(new Date(2026, 2, 4, 9, 5).getTime(), "en", now)).toBe("Mar 4");
    expect(formatRailDate(new Date(2025, 2, 4, 9, 5).getTime(), "en", now)).toBe("Mar 4, 2025");
    expect(formatRailDate(0, "en", now)).toBe("");
    expect(formatRailDate(Number.NaN, "en", now)).toBe("");
  });
  it("shows the entry date with its time, and the year only for another year", () => {
    expect(formatEntryDate(new Date(2026, 2, 4, 9, 5).getTime(), "en", now)).toBe("Mar 4, 09:05");
    expect(formatEntryDate(new Date(2025, 2, 4, 9, 5).getTime(), "en", now)).toContain("2025");
    expect(formatEntryDate(-5, "en", now)).toBe("");
    expect(formatEntryDate(Number.NaN, "en", now)).toBe("");
  });
});

describe("the rail's topics", () => {
  const t = translator("en");
  const title = (room: { name: string }) => room.name;
  const topics = [
    topicRoom(1, { name: "Rust async", visibility: "public", unread: 2, activity: 5 }),
    topicRoom(2, { name: "Design notes", visibility: "private", activity: 9 }),
    topicRoom(3, { name: "Hidden plans", visibility: "unlisted", unread: 1, activity: 5 }),
    topicRoom(4, { name: "Weekly", visibility: "public", activity: 0, description: "Talk about RUST tooling" }),
  ];
  const ids = (filter: TopicFilter, search = "") =>
    shownTopics(topics, { filter, search, locale: "en", title }).map((room) => room.name);

  it("orders by activity, latest first, ties by id", () => {
    expect(ids("all")).toEqual(["Design notes", "Rust async", "Hidden plans", "Weekly"]);
  });
  it.each<[TopicFilter, string[]]>([
    ["unread", ["Rust async", "Hidden plans"]],
    ["public", ["Rust async", "Weekly"]],
    ["private", ["Design notes"]],
  ])("filter %s", (filter, names) => {
    expect(ids(filter)).toEqual(names);
  });
  it("searches titles and descriptions, trimmed and ignoring letter case", () => {
    expect(ids("all", "  rust ")).toEqual(["Rust async", "Weekly"]);
    expect(ids("public", "RUST")).toEqual(["Rust async", "Weekly"]);
    expect(ids("private", "rust")).toEqual([]);
  });
  it("counts unread topics over the whole list", () => {
    expect(unreadTopicCount(topics)).toBe(2);
  });
  it("names the empty rail by filter and search", () => {
    expect(t(emptyRailKey("unread", " "))).toBe("All caught up. No unread topics.");
    expect(emptyRailKey("unread", "x")).toBe("noMatches");
    expect(emptyRailKey("public", "")).toBe("noMatches");
    expect(emptyRailKey("all", "x")).toBe("noMatches");
    expect(emptyRailKey("all", "")).toBe("emptyTopics");
  });
});
