// Every page writes a time of day one way: two-digit hours and minutes on a
// 24-hour clock, in both languages, whatever else the page shows around it.
import { describe, expect, it } from "vitest";
import { formatMessageDate } from "../components/timeline/rules";
import { formatClock, type Locale } from "../i18n";
import { formatActivityTime } from "./home/overviewRules";
import { formatEntryDate, formatFullDate, formatRailDate } from "./topics/topicRules";

const afternoon = new Date(2026, 2, 4, 15, 40, 12).getTime();
const morning = new Date(2026, 2, 4, 9, 5).getTime();
const sameDay = new Date(2026, 2, 4, 18, 0);

const pages: readonly (readonly [string, (time: number, locale: Locale) => string])[] = [
  ["dashboard feed", (time, locale) => formatActivityTime(time, locale, sameDay)],
  ["topic rail", (time, locale) => formatRailDate(time, locale, sameDay.getTime())],
  ["topic entry", (time, locale) => formatEntryDate(time, locale, sameDay.getTime())],
  ["topic entry title", formatFullDate],
  ["direct message and inbox", formatMessageDate],
  ["sign-in deadline", formatClock],
];

describe("the one clock", () => {
  it.each(pages.flatMap(([page, write]) => (["en", "zh-CN"] as const).map((locale) => [page, locale, write] as const)))(
    "%s in %s",
    (_page, locale, write) => {
      expect(write(afternoon, locale)).toContain("15:40");
      expect(write(morning, locale)).toContain("09:05");
      expect(write(afternoon, locale)).not.toMatch(/AM|PM|上午|下午|\b3:40/);
    },
  );
});
