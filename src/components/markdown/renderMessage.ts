// A message's text made into a finished, bounded tree of HTML elements: the
// work of the rendering worker (renderWorker), which the page's thread only
// turns into elements. The text is parsed as Markdown with mathematics,
// every line break the person typed kept (remark-breaks), each tree nesting
// only so deep and each message typesetting only so much mathematics
// (boundTree), its formulas typeset with KaTeX within the bounds on their
// boxes (typeset), and made inert: raw HTML is dropped, a link is only its
// words, a picture only its alternative text, and no element keeps an
// address.
//
// The tree comes in parts of a bounded size, cut between the message's
// top-level blocks, so that the page can turn one part at a time into
// elements and paint between parts; a single block too large for that
// shows as written.

import type { Element, ElementContent, Nodes, Root, RootContent } from "hast";
import { toHast } from "mdast-util-to-hast";
import remarkBreaks from "remark-breaks";
import remarkMath from "remark-math";
import remarkParse from "remark-parse";
import { unified } from "unified";
import { checkDepth, formulaBudget, limitFormulas } from "./boundTree";
import { shownText } from "./lineEndings";
import { typesetFormulas } from "./typeset";

/** A part is cut off once it holds this many nodes: the page makes one part in one step. */
export const PART_NODES = 2_000;

/** A block of more nodes than this (a paragraph of ten thousand lines) shows as written. */
export const MAX_BLOCK_NODES = 20_000;

/**
 * One part of a rendered message, from `start` to `end` of its shown text
 * (`shownText`): its finished tree, or none when it shows as written.
 */
export interface RenderedPart {
  readonly children?: RootContent[];
  /** The nodes of its tree. */
  readonly nodes: number;
  readonly start: number;
  readonly end: number;
}

const parser = unified().use(remarkParse).use(remarkMath).freeze();
const lineBreaks = unified().use(remarkBreaks).freeze();

/** No address survives: a link or picture has nowhere to go or to load from. */
const ADDRESSES = ["href", "src"];

/** Raw HTML, a link or a picture: each is replaced. */
function replaced(node: RootContent | ElementContent): boolean {
  return node.type === "raw" || (node.type === "element" && (node.tagName === "a" || node.tagName === "img"));
}

/** What a replaced node leaves: nothing of raw HTML, a link's words, a picture's alternative text. */
function leftOf(node: RootContent | ElementContent): Array<RootContent | ElementContent> {
  if (node.type !== "element") return [];
  if (node.tagName === "a") return node.children;
  const alt = node.properties.alt;
  return typeof alt === "string" && alt !== "" ? [{ type: "text", value: alt }] : [];
}

/**
 * Raw HTML is dropped, links and pictures leave only their words, and no
 * element keeps an address. Raw HTML is carried into the tree and then
 * dropped, not left out, so that the text around it is laid out as
 * react-markdown lays it out.
 */
function makeInert(tree: Root): void {
  const pending: Array<Root | Element> = [tree];
  for (let node = pending.pop(); node !== undefined; node = pending.pop()) {
    let children: Array<RootContent | ElementContent> = node.children;
    // What a replaced node leaves is looked at again in its place (a picture inside a link).
    while (children.some(replaced)) children = children.flatMap((child) => (replaced(child) ? leftOf(child) : [child]));
    node.children = children as typeof node.children;
    for (const child of children) {
      if (child.type !== "element") continue;
      for (const name of ADDRESSES) if (name in child.properties) child.properties[name] = "";
      pending.push(child);
    }
  }
}

/** The nodes of the tree, each made plain for the trip to the page: without its place in the source. */
function countAndStrip(nodes: readonly Nodes[]): number {
  let count = 0;
  const pending = [...nodes];
  for (let node = pending.pop(); node !== undefined; node = pending.pop()) {
    count += 1;
    delete node.position;
    if ("children" in node) for (const child of node.children) pending.push(child);
  }
  return count;
}

interface Block {
  readonly children: RootContent[];
  readonly start: number;
  readonly end: number;
}

/**
 * The tree's top-level blocks in order, each with its place in the source:
 * every element the parser placed starts a block, and what it did not place
 * (the line feeds between blocks) goes with the block before it.
 */
function blocksOf(tree: Root, length: number): Block[] {
  const blocks: Array<{ children: RootContent[]; start: number; end: number }> = [];
  for (const child of tree.children) {
    const place = child.position;
    const current = blocks.at(-1);
    if (place?.start.offset !== undefined && place.end.offset !== undefined) {
      blocks.push({ children: [child], start: place.start.offset, end: place.end.offset });
    } else if (current !== undefined) {
      current.children.push(child);
    } else {
      blocks.push({ children: [child], start: 0, end: 0 });
    }
  }
  const last = blocks.at(-1);
  if (last !== undefined) last.end = length;
  return blocks;
}

/** The blocks gathered into parts of about `PART_NODES` nodes; a block past `MAX_BLOCK_NODES` is a part of its own, as written. */
function partsOf(blocks: readonly Block[]): RenderedPart[] {
  const parts: RenderedPart[] = [];
  let open: { children: RootContent[]; nodes: number; start: number; end: number } | undefined;
  for (const block of blocks) {
    typesetFormulas({ type: "root", children: block.children });
    const nodes = countAndStrip(block.children);
    if (nodes > MAX_BLOCK_NODES) {
      if (open !== undefined) parts.push(open);
      open = undefined;
      parts.push({ nodes: 1, start: block.start, end: block.end });
      continue;
    }
    if (open !== undefined && open.nodes + nodes > PART_NODES) {
      parts.push(open);
      open = undefined;
    }
    if (open === undefined) open = { children: [], nodes: 0, start: block.start, end: block.end };
    open.children.push(...block.children);
    open.nodes += nodes;
    open.end = block.end;
  }
  if (open !== undefined) parts.push(open);
  return parts;
}

/**
 * The message's rendering, in parts that cover its shown text in order.
 * Throws when the text cannot be rendered (a tree too deep, a stack that
 * ran out): the text then shows as written.
 */
export function renderMessage(text: string): RenderedPart[] {
  const source = shownText(text);
  const tree = parser.parse(source);
  checkDepth(tree);
  lineBreaks.runSync(tree);
  limitFormulas(tree, source, formulaBudget());
  const html = toHast(tree, { allowDangerousHtml: true }) as Root;
  makeInert(html);
  return partsOf(blocksOf(html, source.length));
}

/** What the page asks the worker: the rendering of one text. */
export interface RenderRequest {
  readonly id: number;
  readonly text: string;
}

/**
 * What the worker answers: that it has loaded and takes requests, or the
 * rendering asked for (without parts when it failed: the text shows as
 * written).
 */
export type RenderAnswer = { readonly ready: true } | { readonly id: number; readonly parts?: RenderedPart[] };

/** The answer to one request; whatever goes wrong is an answer without parts. */
export function answerRequest({ id, text }: RenderRequest): RenderAnswer {
  try {
    return { id, parts: renderMessage(text) };
  } catch {
    return { id };
  }
}
