// Every page writes a time of day the same way: hours and minutes with two
// digits each on a 24-hour clock ("09:05", "15:40"), in both languages. The
// page locale still decides the date around the time, its order and its
// punctuation.

/** The options with the page's one clock. */
export function withClock(options: Intl.DateTimeFormatOptions): Intl.DateTimeFormatOptions {
  return { ...options, hourCycle: "h23" };
}

/** The time of day alone: "15:40". */
export function formatClock(time: number | Date, locale: string): string {
  return new Intl.DateTimeFormat(locale, withClock({ hour: "2-digit", minute: "2-digit" })).format(time);
}

function sameDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

/**
 * When something last happened, as a list shows it: the time for today (local
 * calendar date), month and day within this year, else year, month and day.
 * Empty for 0 or a time that is not finite.
 */
export function formatRecentDate(time: number, locale: string, now: number | Date = Date.now()): string {
  if (!Number.isFinite(time) || time === 0) return "";
  const moment = new Date(time);
  const today = new Date(now);
  if (sameDay(moment, today)) return formatClock(moment, locale);
  const options: Intl.DateTimeFormatOptions =
    moment.getFullYear() === today.getFullYear()
      ? { month: "short", day: "numeric" }
      : { year: "numeric", month: "short", day: "numeric" };
  return new Intl.DateTimeFormat(locale, options).format(moment);
}
