import type { Element, Root as HastRoot, RootContent as HastContent } from "hast";
import type { Root as MdastRoot } from "mdast";
import { toHast } from "mdast-util-to-hast";
import { Fragment, type ReactNode } from "react";
import remarkMath from "remark-math";
import remarkParse from "remark-parse";
import { unified } from "unified";
import { checkDepth, formulaBudget, limitFormulas, type FormulaBudget } from "./boundTree";
import { cannotFit } from "./boundFormulas";
import { FormulaSlot, FormulaViewContext, formulaSlotTag, slotFormulas, typeset, type FormulaView, type FoundFormula } from "./formulas";
import { countNodes, toReact, type Components } from "./hastToReact";
import { KeptRenderings } from "./keptRenderings";
import { keepLineBreaks } from "./lineBreaks";
import { splitMessage, type MessageBlock } from "./messageBlocks";
import { joinPiece } from "./paragraphCuts";
import { WrittenText } from "./WrittenText";
import "./katex.css";

// Message text comes from other people and from agents, so it is rendered as
// inert text: raw HTML is dropped, nothing is loaded, nothing can be clicked.
// A line break the person typed shows as one (lineBreaks).
// Mathematics goes through KaTeX with its commands that reach outside the
// formula (links, pictures, HTML attributes) refused, and with limits on how
// far macros may expand and how large a box may grow, so a hostile formula
// cannot hang the page or cover it. Beyond that, no text may cost the page
// more than a bounded amount of work at a time: the text is parsed in
// blocks within a budget (messageBlocks), a long paragraph in pieces
// (paragraphCuts), each block's tree nests only so deep and each message
// typesets only so much mathematics (boundTree), formulas are typeset one
// at a time and one whose box reaches too far shows its source (formulas,
// boundFormulas). Each of these is a step; the page takes the steps of all
// the messages it shows in turns (renderTurns).

const parser = unified().use(remarkParse).use(remarkMath).freeze();

/** No address survives: a link or picture has nowhere to go or to load from. */
const ADDRESSES = ["href", "src"];

const components: Partial<Components> = {
  // A link is only its words.
  a: ({ children }): ReactNode => children,
  // A picture is only its alternative text.
  img: ({ alt }): ReactNode => alt ?? null,
  // A formula's slot; the type names only the elements of HTML and SVG.
  [formulaSlotTag as "span"]: FormulaSlot as unknown as Components["span"],
};

/** Raw HTML is skipped, and no element keeps an address. */
function inert(tree: HastRoot): void {
  const pending: Array<HastRoot | Element> = [tree];
  for (let node = pending.pop(); node !== undefined; node = pending.pop()) {
    node.children = (node.children as HastContent[]).filter((child) => child.type !== "raw") as typeof node.children;
    for (const child of node.children) {
      if (child.type !== "element") continue;
      for (const name of ADDRESSES) if (name in child.properties) child.properties[name] = "";
      pending.push(child);
    }
  }
}

interface Made {
  readonly node: ReactNode;
  readonly weight: number;
  /** The formulas whose slots it holds, in order. */
  readonly formulas: readonly FoundFormula[];
}

/**
 * A parsed block's tree made into React elements: bounded in depth, line
 * breaks kept, formulas past the message's budget as written, the others
 * as slots numbered from `first`.
 */
function finishBlock(tree: MdastRoot, source: string, budget: FormulaBudget, first: number): Made {
  checkDepth(tree);
  keepLineBreaks(tree);
  limitFormulas(tree, source, budget);
  // Raw HTML is carried over and then dropped, not left out, so that the
  // text around it is laid out as react-markdown lays it out.
  const html = toHast(tree, { allowDangerousHtml: true }) as HastRoot;
  inert(html);
  const formulas = slotFormulas(html, first);
  return { node: toReact(html, components), weight: countNodes(html), formulas };
}

// What the steps are expected to cost, in milliseconds, beyond a block's
// estimate (which leaves formulas out): parsing a formula, and typesetting
// one, for each character of its source.
const FORMULA_PARSE_MS = 0.03;
const TYPESET_MS = 0.3;
const TYPESET_MS_PER_CHARACTER = 0.05;

/**
 * A message's rendering, made a step at a time: a block of its text (or a
 * piece of a long paragraph), then each of the block's formulas, then the
 * next block. A block shows once it and its formulas are made; until then
 * it shows as written, its formulas as their source. Blocks are made in
 * order, so the formula budget is spent in the order the formulas are
 * written. The steps made are kept and shared by every place that shows
 * the text; each place counts for itself how many of them it shows
 * (`view`).
 */
export class MessageRendering {
  private blocks: readonly MessageBlock[] | undefined;
  private readonly budget = formulaBudget();
  private readonly parts: ReactNode[] = [];
  private readonly found: FoundFormula[] = [];
  private readonly formulas: ReactNode[] = [];
  /** After each step made: the blocks that show. */
  private readonly marks: number[] = [];
  /** The block whose paragraph is being parsed in pieces. */
  private pieces: { tree: MdastRoot; next: number } | undefined;
  /** The block made last, waiting for its formulas. */
  private madeBlock: ReactNode | undefined;
  private whole: ReactNode | undefined;
  /** The nodes of the element trees made so far. */
  weight = 0;

  constructor(
    readonly text: string,
    private readonly grew: (rendering: MessageRendering) => void = () => undefined,
  ) {}

  /** The text's blocks, cut when they are first needed. */
  private get split(): readonly MessageBlock[] {
    return (this.blocks ??= splitMessage(this.text));
  }

  /** The steps made so far. */
  get made(): number {
    return this.marks.length;
  }

  /** Every step is made. */
  get complete(): boolean {
    return this.blocks !== undefined && this.parts.length === this.blocks.length;
  }

  /** Makes the steps up to `step` (counted from 0), in order; steps made before cost nothing. */
  make(step: number): void {
    while (this.made <= step && !this.complete) this.next();
  }

  /** About how long, in milliseconds, making step `step` takes: nothing when it is made. */
  cost(step: number): number {
    if (step < this.made || this.complete) return 0;
    if (this.madeBlock !== undefined) {
      const formula = this.found[this.formulas.length] as FoundFormula;
      return cannotFit(formula.tex) ? 0 : TYPESET_MS + formula.tex.length * TYPESET_MS_PER_CHARACTER;
    }
    const block = this.split[this.parts.length] as MessageBlock;
    if (!block.markdown) return 0;
    const dollars = block.text.split("$").length - 1;
    return (block.cost / 1000 + (dollars / 2) * FORMULA_PARSE_MS) / (block.cuts.length + 1);
  }

  private next(): void {
    const weight = this.weight;
    if (this.madeBlock === undefined) this.nextOfBlock();
    else {
      const made = typeset(this.found[this.formulas.length] as FoundFormula);
      this.formulas.push(made.node);
      this.weight += made.weight;
    }
    if (this.madeBlock !== undefined && this.formulas.length === this.found.length) {
      this.parts.push(<Fragment key={this.parts.length}>{this.madeBlock}</Fragment>);
      this.madeBlock = undefined;
    }
    this.marks.push(this.parts.length);
    if (this.weight !== weight) this.grew(this);
  }

  /** Parses the next piece of the next block; with its last piece, makes the block. */
  private nextOfBlock(): void {
    const block = this.split[this.parts.length] as MessageBlock;
    let made: Made | undefined;
    if (block.markdown) {
      try {
        made = this.nextPiece(block);
        if (made === undefined) return;
      } catch {
        // A tree too deep, or a step that gave up (a stack that ran out):
        // the block shows as written.
      }
    }
    made ??= { node: <WrittenText text={block.text} />, weight: 2, formulas: [] };
    this.pieces = undefined;
    this.madeBlock = made.node;
    this.found.push(...made.formulas);
    this.weight += made.weight;
  }

  /** Parses the block's next piece; with its last, answers the finished block. */
  private nextPiece(block: MessageBlock): Made | undefined {
    const piece = this.pieces?.next ?? 0;
    const from = piece === 0 ? 0 : (block.cuts[piece - 1] as number);
    const tree = parser.parse(block.text.slice(from, block.cuts[piece] ?? block.text.length));
    if (this.pieces === undefined) this.pieces = { tree, next: 1 };
    else {
      joinPiece(this.pieces.tree, tree, block.text, from);
      this.pieces.next += 1;
    }
    if (this.pieces.next <= block.cuts.length) return undefined;
    return finishBlock(this.pieces.tree, block.text, this.budget, this.found.length);
  }

  /** What one place shows once it has taken `shown` of the steps. */
  view(shown: number): ReactNode {
    if (this.complete && shown >= this.made) return (this.whole ??= this.shown(this.parts.length));
    return this.shown(shown === 0 ? 0 : (this.marks[Math.min(shown, this.made) - 1] as number));
  }

  private shown(blocks: number): ReactNode {
    const waiting =
      this.blocks === undefined
        ? [<WrittenText key="written" text={this.text} className="markdown-pending" skipLayout />]
        : this.blocks.slice(blocks).map((block, index) => (
            <WrittenText key={`written ${blocks + index}`} text={block.text} className="markdown-pending" skipLayout />
          ));
    const content = (
      <>
        {this.parts.slice(0, blocks)}
        {waiting}
      </>
    );
    return this.found.length === 0 ? content : <FormulaViewContext.Provider value={this.formulaView}>{content}</FormulaViewContext.Provider>;
  }

  /** The typeset formulas: every formula of a block that shows is typeset. */
  private readonly formulaView: FormulaView = {
    typeset: (index) => this.formulas[index],
    source: (index) => this.found[index] as FoundFormula,
  };
}

// What is kept: the latest 400 texts, at most a million characters of
// text, and at most about the element trees of a page of fifty long
// Markdown messages.
const kept = new KeptRenderings<MessageRendering>({ texts: 400, characters: 1_000_000, nodes: 250_000 });

/** The rendering of a text, new or kept. */
export function renderingOf(text: string): MessageRendering {
  const known = kept.use(text);
  if (known !== undefined) return known;
  const rendering = new MessageRendering(text, (grown) => kept.grew(grown));
  kept.keep(rendering);
  return rendering;
}

/** The text's whole rendering is kept: showing it again costs nothing. */
export function isKept(text: string): boolean {
  return kept.peek(text)?.complete === true;
}

/** What the kept renderings hold. */
export function keptSize(): { texts: number; characters: number; nodes: number } {
  return kept.size;
}
