// A long paragraph is one parse, however long: blocks end only at blank
// lines. The parser's work on inline text grows with the formulas in it
// (a paragraph of four thousand formulas holds the page for a third of a
// second), so a long paragraph of formulas and plain words is cut into
// pieces that parse alone exactly as they parse together: each piece but
// the first starts with a formula, the cut falls on the white space before
// it, and nothing in the paragraph could reach across a cut. The pieces'
// paragraphs are joined again, with that white space between them, before
// anything else is done with the tree.

import type { Nodes, Paragraph, PhrasingContent, Root, RootContent } from "mdast";

/** Pieces are about this long: a longer paragraph is cut. */
export const PIECE_TARGET = 2_000;

/**
 * Every line of a paragraph that may be cut starts with a letter or a
 * formula opened by a single dollar: such a line continues the paragraph
 * above it and never starts anything else (a list, a heading, an
 * underline, a fence).
 */
const PLAIN_LINE_START = /^(?:\p{L}|\$(?!\$))/u;

/** Code spans and raw HTML or addresses may swallow a formula's dollars: a paragraph with them stays whole. */
const SWALLOWS_FORMULAS = /[`<]/;

/** Emphasis and links may reach across any cut: outside formulas, a paragraph with their marks stays whole. */
const REACHING_MARKS = new Set(["*", "_", "[", "]"]);

const ASCII_PUNCTUATION = /[!-/:-@[-`{-~]/;

/** The end of the run of `character` that starts at `at`. */
function runEnd(text: string, at: number, character: string): number {
  let end = at;
  while (text.charAt(end) === character) end += 1;
  return end;
}

/** Where the formula whose opening run of dollars is `[at, open)` ends, or -1 when it never closes. */
function formulaEnd(text: string, at: number, open: number): number {
  const size = open - at;
  for (let next = text.indexOf("$", open); next !== -1; ) {
    const end = runEnd(text, next, "$");
    if (end - next === size) return end;
    next = text.indexOf("$", end);
  }
  return -1;
}

/** The end of the paragraph that starts the block: the first blank line, or the block's end. */
function paragraphEnd(block: string): number {
  const blank = /\n[ \t]*(?:\n|$)/g.exec(block);
  return blank === null ? block.length : blank.index;
}

/**
 * The places where the first paragraph of `block` may be cut, in order:
 * none unless it is longer than `PIECE_TARGET`, is made of lines that
 * start with a letter or a single dollar, and holds no code tick, angle
 * bracket, or emphasis or link mark outside its formulas. Each place is
 * the start of a formula that opens with a single dollar after white
 * space that is not a hard line break.
 */
export function paragraphCuts(block: string): number[] {
  const end = paragraphEnd(block);
  if (end <= PIECE_TARGET) return [];
  const paragraph = block.slice(0, end);
  if (SWALLOWS_FORMULAS.test(paragraph)) return [];
  if (!paragraph.split("\n").every((line) => PLAIN_LINE_START.test(line))) return [];

  const cuts: number[] = [];
  let last = 0;
  for (let at = 0; at < end; ) {
    const character = paragraph.charAt(at);
    if (character === "\\" && ASCII_PUNCTUATION.test(paragraph.charAt(at + 1))) {
      at += 2;
    } else if (character === "$") {
      const open = runEnd(paragraph, at, "$");
      const close = formulaEnd(paragraph, at, open);
      if (close === -1) {
        at = open;
        continue;
      }
      if (open - at === 1 && at - last >= PIECE_TARGET && cutsCleanly(paragraph, at)) {
        cuts.push(at);
        last = at;
      }
      at = close;
    } else if (REACHING_MARKS.has(character)) {
      return [];
    } else {
      at += 1;
    }
  }
  return cuts;
}

/** The white space before `at`, when a cut there leaves nothing behind but it. */
function cutsCleanly(paragraph: string, at: number): boolean {
  const space = separatorBefore(paragraph, at);
  // A line ending with white space or a backslash before it is a hard line break.
  return space !== "" && (!space.includes("\n") || (space === "\n" && paragraph.charAt(at - 2) !== "\\"));
}

function separatorBefore(text: string, at: number): string {
  let start = at;
  while (start > 0 && /[ \t\n]/.test(text.charAt(start - 1))) start -= 1;
  return text.slice(start, at);
}

/** The parse of a piece starts at `offset` of the block: its positions are moved there. */
function moveBy(node: Nodes, offset: number): void {
  const pending: Nodes[] = [node];
  for (let next = pending.pop(); next !== undefined; next = pending.pop()) {
    const position = next.position;
    if (position !== undefined) {
      if (position.start.offset !== undefined) position.start.offset += offset;
      if (position.end.offset !== undefined) position.end.offset += offset;
    }
    if ("children" in next) pending.push(...next.children);
  }
}

/**
 * Joins the parse of the piece that starts at `offset` of `block` to the
 * tree of the pieces before it: the piece's first paragraph goes on the
 * paragraph that ends the tree, after the white space of the cut.
 */
export function joinPiece(tree: Root, piece: Root, block: string, offset: number): void {
  moveBy(piece, offset);
  const [first, ...rest] = piece.children;
  const before = tree.children.at(-1);
  if (before?.type !== "paragraph" || first?.type !== "paragraph") {
    // Cannot happen for a cut that `paragraphCuts` chose; the pieces stay apart rather than be lost.
    tree.children.push(...piece.children);
    return;
  }
  const space = separatorBefore(block, offset);
  appendText(before, space.includes("\n") ? "\n" : space);
  before.children.push(...first.children);
  if (before.position !== undefined && first.position !== undefined) before.position.end = first.position.end;
  tree.children.push(...(rest as RootContent[]));
}

function appendText(paragraph: Paragraph, value: string): void {
  const last = paragraph.children.at(-1);
  if (last?.type === "text") last.value += value;
  else paragraph.children.push({ type: "text", value } satisfies PhrasingContent);
}
