// How tall a message will be once rendered, guessed from its text before it
// is: a body far from view is not laid out, and its guess stands in for it
// meanwhile. The guess follows what the style sheet makes of each kind of
// line, in lines of the message's text: a line of text wraps at a usual
// message width, a run of blank lines is the space between two blocks, a
// heading carries its spacing, and code keeps its lines unwrapped in a
// smaller type between the padding of its box.

/** Characters of a line of text at a usual message width. */
const LINE_UNITS = 90;
/** The space between two blocks, in lines. */
const BLOCK_GAP = 1 / 3;
/** What a heading adds to its line: the larger space above it. */
const HEADING_SPACE = 0.5;
/** A line of code, in lines of text. */
const CODE_LINE = 0.8;
/** Each fence of a code block: half of its box's padding and border. */
const FENCE = 0.5;

const FENCE_LINE = /^ {0,3}(?:```|~~~)/;
const HEADING_LINE = /^ {0,3}#{1,6}(?:\s|$)/;

/** The guessed height, in lines, of `text` (line feeds only) once rendered. */
export function guessedLines(text: string): number {
  let lines = 0;
  let inCode = false;
  let afterBlank = false;
  for (const line of text.split("\n")) {
    if (FENCE_LINE.test(line)) {
      lines += FENCE;
      inCode = !inCode;
    } else if (inCode) lines += CODE_LINE;
    else if (line.trim() === "") {
      if (!afterBlank) lines += BLOCK_GAP;
      afterBlank = true;
      continue;
    } else {
      lines += Math.max(1, Math.ceil(line.length / LINE_UNITS));
      if (HEADING_LINE.test(line)) lines += HEADING_SPACE;
    }
    afterBlank = false;
  }
  return lines;
}
