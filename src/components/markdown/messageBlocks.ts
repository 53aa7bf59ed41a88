// A message's text before it meets the Markdown parser. The parser's work
// grows much faster than the text on some shapes of text (thousands of
// list lines, runs of emphasis marks, quote markers by the thousand on one
// line), and a text of 40,000 characters of such shapes would hold the
// page for minutes. So the text is cut into blocks that parse alone
// exactly as they parse in the whole text, the cost of each block is
// estimated from its shape, and a block whose parse would cost too much,
// or that comes after the message's budget is spent, is shown as written.
//
// The text is given line feeds for all its line endings before anything
// looks at its lines, so that the cutting, the estimate and the parser see
// the same lines: a text that ended its lines with carriage returns alone
// would otherwise be one line to the estimate and ten thousand to the
// parser.

import { withLineFeeds } from "./lineEndings";
import { paragraphCuts } from "./paragraphCuts";

/** One part of a message: parsed as Markdown, or shown as written. */
export interface MessageBlock {
  /** The block's text, its line endings as line feeds. */
  readonly text: string;
  readonly markdown: boolean;
  /** The estimate of the block's parse, in the units of `MESSAGE_PARSE_BUDGET`. */
  readonly cost: number;
  /** Where the paragraph that starts the block may be cut into pieces that parse alone (`paragraphCuts`). */
  readonly cuts: readonly number[];
}

/**
 * The most container markers (quote markers and list bullets) one line may
 * open; a longer run makes its block show as written. Each one nests the
 * rest of the line a level deeper.
 */
export const MAX_LINE_NESTING = 16;

/**
 * What one message may cost to parse, in rough microseconds of an idle
 * machine. The estimate of each block is charged against it in order;
 * blocks past it show as written.
 */
export const MESSAGE_PARSE_BUDGET = 100_000;

/**
 * A block is cut off at the first place it may end once it is this long:
 * parsing many small blocks one by one would cost more in setting up each
 * parse than it saves.
 */
export const BLOCK_TARGET = 2_000;

/**
 * A block is cut off at the first place it may end once its estimate
 * reaches this, however short it is: each block is parsed in one step of
 * the page's turns (renderTurns), and a step should leave the page time to
 * paint and answer.
 */
export const STEP_COST = 1_200;

// Weights of the estimate. The parser's work grows with the square of the
// lines that open or continue lists, quotes, fences and underlined
// headings (a line counts once for every level it may be nested at), of
// the other lines, and of the emphasis marks, brackets and code ticks of
// one stretch of inline text.
const STRUCTURE_WEIGHT = 0.05;
const LINE_WEIGHT = 0.002;
const MARK_WEIGHT = 0.042;

/** Characters that open or close emphasis, links, code and raw HTML in inline text. */
const MARKS = new Set(["*", "_", "[", "]", "`", "<"]);

// Raw HTML blocks of these kinds run on across blank lines, and a link
// definition reaches every part of the text: a text holding any of them
// is kept whole.
const KEEP_WHOLE = /<(?:script|pre|style|textarea|!|\?)|\]:/i;

const CONTAINER_MARKER = /^[ \t]*(?:>|[-*+](?=[ \t]|$)|\d{1,9}[.)](?=[ \t]|$))[ \t]?/;
const FENCE_OPEN = /^ {0,3}(`{3,}|~{3,}|\${2,})(.*)$/;
const SETEXT_UNDERLINE = /^ {0,3}(?:=+|-+)[ \t]*$/;
const BLANK = /^[ \t]*$/;

interface Fence {
  readonly marker: string;
  readonly length: number;
}

/** The fence a line opens, if it opens one. */
function openedFence(line: string): Fence | undefined {
  const found = FENCE_OPEN.exec(line);
  if (!found) return undefined;
  const run = found[1] ?? "";
  const rest = found[2] ?? "";
  const marker = run.charAt(0);
  // A backtick fence's info text has no backtick; a math fence's no dollar.
  if ((marker === "`" && rest.includes("`")) || (marker === "$" && rest.includes("$"))) return undefined;
  return { marker, length: run.length };
}

function closesFence(line: string, fence: Fence): boolean {
  const trimmed = line.replace(/^ {0,3}/, "").replace(/[ \t]+$/, "");
  return trimmed.length >= fence.length && [...trimmed].every((character) => character === fence.marker);
}

/** How many container markers open the line (counting stops past the bound). */
function containerMarkers(line: string): number {
  let rest = line;
  let count = 0;
  for (;;) {
    const found = CONTAINER_MARKER.exec(rest);
    if (!found || found[0] === "") return count;
    count += 1;
    if (count > MAX_LINE_NESTING) return count;
    rest = rest.slice(found[0].length);
  }
}

/** The columns of white space a line starts with. */
function indentation(line: string): number {
  let columns = 0;
  for (const character of line) {
    if (character === " ") columns += 1;
    else if (character === "\t") columns += 4 - (columns % 4);
    else break;
  }
  return columns;
}

/**
 * The emphasis marks, brackets and code ticks of a line. A formula between
 * two dollars on the line is skipped: the parser takes it whole, as it
 * takes a code span. On a line with a code tick or an angle bracket, a
 * dollar may belong to code or to an address, so nothing is skipped there.
 */
function marksOf(line: string): number {
  const skipFormulas = !line.includes("`") && !line.includes("<");
  let marks = 0;
  for (let index = 0; index < line.length; index += 1) {
    const character = line.charAt(index);
    if (skipFormulas && character === "$" && line.charAt(index - 1) !== "\\") {
      const end = line.indexOf("$", index + 1);
      if (end !== -1) {
        index = end;
        continue;
      }
    }
    if (MARKS.has(character)) marks += 1;
  }
  return marks;
}

/** The estimate of one block's parse. */
class BlockCost {
  private structure = 0;
  private lines = 0;
  private marks = 0;
  private markCost = 0;
  private tooDeep = false;

  /** A line outside a fence. */
  add(line: string): void {
    if (BLANK.test(line)) {
      this.lines += 1;
      this.endInline();
      return;
    }
    const markers = containerMarkers(line);
    if (markers > MAX_LINE_NESTING) this.tooDeep = true;
    const depth = Math.floor(indentation(line) / 2) + markers;
    // An underline turns the paragraph above it into a heading, which the
    // parser does by going back over what it has read so far.
    if (SETEXT_UNDERLINE.test(line)) this.structure += Math.max(depth, 2);
    else if (depth > 0) this.structure += depth;
    else this.lines += 1;
    if (markers > 0 || line.trimStart().startsWith("#")) this.endInline();
    this.marks += marksOf(line);
  }

  /** A fence's opening or closing line. */
  addFence(): void {
    this.structure += 1;
    this.endInline();
  }

  // The lines inside a fence are taken as they stand and cost little.

  private endInline(): void {
    this.markCost += MARK_WEIGHT * this.marks * this.marks;
    this.marks = 0;
  }

  /** The estimate of the lines added so far. */
  total(): number {
    if (this.tooDeep) return Number.POSITIVE_INFINITY;
    const marks = this.markCost + MARK_WEIGHT * this.marks * this.marks;
    return STRUCTURE_WEIGHT * this.structure ** 2 + LINE_WEIGHT * this.lines ** 2 + marks;
  }
}

const LETTER_START = /^\p{L}/u;

/** A block may start at this line after a blank one: nothing open above can take it in. */
function startsFreshBlock(line: string): boolean {
  const first = line.charAt(0);
  return first !== "" && !/[ \t>\-*+=0-9]/.test(first);
}

const BLANK_LINE = /\n[ \t]*(?:\n|$)/g;

/** The paragraph that starts at `at` reaches `BLOCK_TARGET` characters before a blank line. */
function longParagraphAt(text: string, at: number): boolean {
  BLANK_LINE.lastIndex = at;
  const blank = BLANK_LINE.exec(text);
  return (blank === null ? text.length : blank.index) - at >= BLOCK_TARGET;
}

/**
 * The text's blocks, in order; their texts joined give the text back, with
 * its line endings as line feeds (`withLineFeeds`). A block may end before
 * a line that follows a blank line and begins at its left edge with
 * something other than a container marker, outside any fence, and does end
 * at the first such place once it holds `BLOCK_TARGET` characters, or when
 * a paragraph that long starts there (so that it starts a block, which
 * may cut it into pieces: `cuts`). A text that holds a raw HTML block that
 * may span blank lines, or a link definition, is one block.
 */
export function splitMessage(written: string): MessageBlock[] {
  const text = withLineFeeds(written);
  const whole = KEEP_WHOLE.test(text);
  const blocks: MessageBlock[] = [];
  let budget = MESSAGE_PARSE_BUDGET;
  let start = 0;
  let cost = new BlockCost();
  let fence: Fence | undefined;
  let afterBlank = false;
  // Lines that start with a letter, since a place where nothing was open
  // (the text's start, a blank line, a heading closed by its underline):
  // such a paragraph is never inside a list or a quote, so an underline
  // below it closes a heading after which nothing is open either.
  let openParagraph = 0;
  let nothingOpen = true;
  let afterHeading = false;

  const close = (end: number) => {
    const spent = cost.total();
    const markdown = spent <= budget;
    // Once a block is past what is left, so is every block after it: the
    // text does not go back to Markdown for a cheaper block further on.
    budget = markdown ? budget - spent : -1;
    const block = text.slice(start, end);
    blocks.push({ text: block, markdown, cost: spent, cuts: markdown && !whole ? paragraphCuts(block) : [] });
    start = end;
    cost = new BlockCost();
  };

  let at = 0;
  while (at < text.length) {
    const newline = text.indexOf("\n", at);
    const end = newline === -1 ? text.length : newline + 1;
    const line = text.slice(at, newline === -1 ? text.length : newline);
    if (fence !== undefined) {
      if (closesFence(line, fence)) {
        fence = undefined;
        cost.addFence();
      }
      afterBlank = false;
    } else {
      const mayEnd = !whole && ((afterBlank && startsFreshBlock(line)) || afterHeading);
      const long = at - start >= BLOCK_TARGET || cost.total() >= STEP_COST || (afterBlank && longParagraphAt(text, at));
      if (mayEnd && long) close(at);
      fence = openedFence(line);
      if (fence !== undefined) cost.addFence();
      else cost.add(line);
      afterBlank = BLANK.test(line);
      afterHeading = fence === undefined && openParagraph > 0 && SETEXT_UNDERLINE.test(line);
      if (afterBlank || afterHeading) {
        openParagraph = 0;
        nothingOpen = true;
      } else {
        openParagraph = fence === undefined && LETTER_START.test(line) && (nothingOpen || openParagraph > 0) ? openParagraph + 1 : 0;
        nothingOpen = false;
      }
    }
    at = end;
  }
  if (start < text.length || blocks.length === 0) close(text.length);
  return blocks;
}
