import { describe, expect, it } from "vitest";
import { parseDate } from "./dates";

describe("parseDate", () => {
  it.each([
    ["UTC with Z", "2024-03-05T10:20:30Z", Date.UTC(2024, 2, 5, 10, 20, 30)],
    ["milliseconds", "2024-03-05T10:20:30.123Z", Date.UTC(2024, 2, 5, 10, 20, 30, 123)],
    ["microseconds are cut, not rounded", "2024-03-05T10:20:30.123999Z", Date.UTC(2024, 2, 5, 10, 20, 30, 123)],
    ["nanoseconds", "2024-03-05T10:20:30.000000001Z", Date.UTC(2024, 2, 5, 10, 20, 30)],
    ["one fraction digit", "2024-03-05T10:20:30.5Z", Date.UTC(2024, 2, 5, 10, 20, 30, 500)],
    ["positive offset", "2024-03-05T10:20:30+05:30", Date.UTC(2024, 2, 5, 4, 50, 30)],
    ["negative offset across midnight", "2024-12-31T23:30:00-01:00", Date.UTC(2025, 0, 1, 0, 30)],
    ["negative zero offset", "2024-03-05T10:20:30-00:00", Date.UTC(2024, 2, 5, 10, 20, 30)],
    ["lower-case t and z", "2024-03-05t10:20:30z", Date.UTC(2024, 2, 5, 10, 20, 30)],
    ["a blank between date and time", "2024-03-05 10:20:30Z", Date.UTC(2024, 2, 5, 10, 20, 30)],
    ["leap day", "2024-02-29T00:00:00Z", Date.UTC(2024, 1, 29)],
    ["leap day of a 400th year", "2000-02-29T00:00:00Z", Date.UTC(2000, 1, 29)],
    ["the epoch", "1970-01-01T00:00:00Z", 0],
    ["before the epoch", "1969-12-31T23:59:59.999Z", -1],
    ["a year below 100 is not moved to 1900", "0050-06-01T00:00:00Z", -60576249600000],
  ])("%s", (_name, text, expected) => {
    expect(parseDate(text)).toBe(expected);
  });

  it.each([
    ["a non-text", 1_700_000_000_000],
    ["null", null],
    ["no zone (local time differs by machine)", "2024-03-05T10:20:30"],
    ["date only", "2024-03-05"],
    ["a non-leap 29 February", "2023-02-29T00:00:00Z"],
    ["1900 is not a leap year", "1900-02-29T00:00:00Z"],
    ["31 April", "2024-04-31T00:00:00Z"],
    ["month 13", "2024-13-01T00:00:00Z"],
    ["hour 24", "2024-03-05T24:00:00Z"],
    ["leap second", "2024-06-30T23:59:60Z"],
    ["offset without colon", "2024-03-05T10:20:30+0530"],
    ["offset minutes 60", "2024-03-05T10:20:30+05:60"],
    ["an empty fraction", "2024-03-05T10:20:30.Z"],
    ["surrounding blanks", " 2024-03-05T10:20:30Z"],
    ["a trailing line feed", "2024-03-05T10:20:30Z\n"],
    ["a human form Date.parse accepts", "Tue, 05 Mar 2024 10:20:30 GMT"],
    ["full-width digits", "２０２４-03-05T10:20:30Z"],
    ["the empty text", ""],
  ])("%s is not a date", (_name, text) => {
    expect(parseDate(text)).toBeNaN();
  });

  it("agrees with the engine on the strict forms both engines share", () => {
    for (const text of ["2021-01-01T00:00:00.000Z", "1999-07-15T13:45:07.250+02:00", "2038-01-19T03:14:08Z"]) {
      expect(parseDate(text)).toBe(Date.parse(text));
    }
  });
});
