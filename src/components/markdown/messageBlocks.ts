// A message's text before it meets the Markdown parser. The parser's work
// grows much faster than the text on some shapes of text (thousands of
// list lines, runs of emphasis marks, quote markers by the thousand on one
// line), and a text of 40,000 characters of such shapes would hold the
// page for minutes. So the text is cut into blocks that parse alone
// exactly as they parse in the whole text, the cost of each block is
// estimated from its shape, and a block whose parse would cost too much,
// or that comes after the message's budget is spent, is shown as written.

/** One part of a message: parsed as Markdown, or shown as written. */
export interface MessageBlock {
  readonly text: string;
  readonly markdown: boolean;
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

  total(): number {
    this.endInline();
    if (this.tooDeep) return Number.POSITIVE_INFINITY;
    return STRUCTURE_WEIGHT * this.structure ** 2 + LINE_WEIGHT * this.lines ** 2 + this.markCost;
  }
}

/** A block may start at this line after a blank one: nothing open above can take it in. */
function startsFreshBlock(line: string): boolean {
  const first = line.charAt(0);
  return first !== "" && !/[ \t>\-*+=0-9]/.test(first);
}

/**
 * The text's blocks, in order; their texts joined give the text back. A
 * block may end before a line that follows a blank line and begins at its
 * left edge with something other than a container marker, outside any
 * fence, and does end at the first such place once it holds `BLOCK_TARGET`
 * characters. A text that holds a raw HTML block that may span blank
 * lines, or a link definition, is one block.
 */
export function splitMessage(text: string): MessageBlock[] {
  const whole = KEEP_WHOLE.test(text);
  const blocks: MessageBlock[] = [];
  let budget = MESSAGE_PARSE_BUDGET;
  let start = 0;
  let cost = new BlockCost();
  let fence: Fence | undefined;
  let afterBlank = false;

  const close = (end: number) => {
    const spent = cost.total();
    const markdown = spent <= budget;
    if (markdown) budget -= spent;
    blocks.push({ text: text.slice(start, end), markdown });
    start = end;
    cost = new BlockCost();
  };

  let at = 0;
  while (at < text.length) {
    const newline = text.indexOf("\n", at);
    const end = newline === -1 ? text.length : newline + 1;
    // A line ends at a line feed, with or without a carriage return before it.
    const line = text.slice(at, newline === -1 ? text.length : newline).replace(/\r$/, "");
    if (fence !== undefined) {
      if (closesFence(line, fence)) {
        fence = undefined;
        cost.addFence();
      }
      afterBlank = false;
    } else {
      if (!whole && afterBlank && at - start >= BLOCK_TARGET && startsFreshBlock(line)) close(at);
      fence = openedFence(line);
      if (fence !== undefined) cost.addFence();
      else cost.add(line);
      afterBlank = BLANK.test(line);
    }
    at = end;
  }
  if (start < text.length || blocks.length === 0) close(text.length);
  return blocks;
}
