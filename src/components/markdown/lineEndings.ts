// The Markdown parser takes a carriage return alone, a carriage return and
// line feed, and a line feed alone each as a line ending. The text is given
// line feeds for all of them before anything looks at its lines, so that
// the parser, the text shown as written and the places where a rendering
// shows its rest as written all see the same lines.

import { capMarks } from "../../model/text";

const LINE_ENDING = /\r\n?/g;

/** The text with every line ending (CR LF, CR alone or LF alone) as a line feed. */
function withLineFeeds(text: string): string {
  return text.includes("\r") ? text.replace(LINE_ENDING, "\n") : text;
}

/**
 * A message's text as the page shows it, rendered or as written: line
 * feeds for its line endings, and its runs of combining marks capped.
 */
export function shownText(text: string): string {
  return capMarks(withLineFeeds(text));
}
