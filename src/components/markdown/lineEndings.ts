// The Markdown parser takes a carriage return alone, a carriage return and
// line feed, and a line feed alone each as a line ending. Everything else
// that looks at the lines of a message (the cutting into blocks, the
// estimate of their cost, the text shown as written) sees them through
// this, so that it sees the lines the parser sees.

const LINE_ENDING = /\r\n?/g;

/** The text with every line ending (CR LF, CR alone or LF alone) as a line feed. */
export function withLineFeeds(text: string): string {
  return text.includes("\r") ? text.replace(LINE_ENDING, "\n") : text;
}
