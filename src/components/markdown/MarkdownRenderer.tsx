import { Fragment, type ReactNode } from "react";
import Markdown, { type Components } from "react-markdown";
import rehypeKatex from "rehype-katex";
import remarkMath from "remark-math";
import type { Root as HastRoot } from "hast";
import type { Root as MdastRoot } from "mdast";
import { boundFormulas } from "./boundFormulas";
import { checkDepth, formulaBudget, limitFormulas, type FormulaBudget } from "./boundTree";
import { splitMessage, type MessageBlock } from "./messageBlocks";
import { WrittenText } from "./WrittenText";
import "./katex.css";

// Message text comes from other people and from agents, so it is rendered as
// inert text: raw HTML is dropped, nothing is loaded, nothing can be clicked.
// Mathematics goes through KaTeX with its commands that reach outside the
// formula (links, pictures, HTML attributes) refused, and with limits on how
// far macros may expand and how large a box may grow, so a hostile formula
// cannot hang the page or cover it. Beyond that, no text may cost the page
// more than a bounded amount of work: the text is parsed in blocks within a
// budget (messageBlocks), each block's tree nests only so deep and each
// message typesets only so much mathematics (boundTree), and a formula
// whose box reaches too far shows its source (boundFormulas).
const katexOptions = { trust: false, maxExpand: 500, maxSize: 20 } as const;

interface TreeBounds {
  /** The block's text, which the tree's positions point into. */
  source: string;
  budget: FormulaBudget;
}

function boundTree(bounds: TreeBounds) {
  return (tree: MdastRoot) => {
    checkDepth(tree);
    limitFormulas(tree, bounds.source, bounds.budget);
  };
}

function boundBoxes() {
  return (tree: HastRoot) => boundFormulas(tree);
}

type Plugins = NonNullable<Parameters<typeof Markdown>[0]["remarkPlugins"]>;
const rehypePlugins: Plugins = [[rehypeKatex, katexOptions], boundBoxes];

/** No address survives: a link or picture has nowhere to go or to load from. */
function noUrl(): string {
  return "";
}

const components: Components = {
  // A link is only its words.
  a: ({ children }): ReactNode => children,
  // A picture is only its alternative text.
  img: ({ alt }): ReactNode => alt ?? null,
};

/** One block: its Markdown rendering, or its text as written when that fails or is refused. */
function renderBlock(text: string, markdown: boolean, budget: FormulaBudget): ReactNode {
  if (markdown) {
    try {
      const remarkPlugins: Plugins = [remarkMath, [boundTree, { source: text, budget }]];
      return Markdown({ skipHtml: true, urlTransform: noUrl, remarkPlugins, rehypePlugins, components, children: text });
    } catch {
      // A tree too deep, or a step that gave up (a stack that ran out):
      // the block shows as written below.
    }
  }
  return <WrittenText text={text} />;
}

/**
 * A message's rendering, made a block at a time: a long text renders over
 * several turns of the page's script, and what is not rendered yet shows
 * as written meanwhile. Blocks render in order, so the formula budget is
 * spent in the order the formulas are written.
 */
export class MessageRendering {
  private readonly blocks: readonly MessageBlock[];
  private readonly budget = formulaBudget();
  private readonly parts: ReactNode[] = [];
  private whole: ReactNode | undefined;
  private begun = false;

  constructor(readonly text: string) {
    this.blocks = splitMessage(text);
  }

  get done(): boolean {
    return this.parts.length === this.blocks.length;
  }

  /** Renders the next blocks in order for about `milliseconds`, and at least one. */
  advance(milliseconds: number): void {
    this.begun = true;
    const end = performance.now() + milliseconds;
    while (!this.done) {
      const block = this.blocks[this.parts.length] as MessageBlock;
      this.parts.push(<Fragment key={this.parts.length}>{renderBlock(block.text, block.markdown, this.budget)}</Fragment>);
      if (performance.now() >= end) break;
    }
  }

  /** The first turn of rendering, once: later turns come from `advance`. */
  begin(milliseconds: number): void {
    if (!this.begun) this.advance(milliseconds);
  }

  /** The blocks rendered so far, then the others as written. */
  element(): ReactNode {
    if (this.done) return (this.whole ??= <>{this.parts}</>);
    const rendered = this.parts.length;
    return (
      <>
        {this.parts}
        {this.blocks.slice(rendered).map((block, index) => (
          <WrittenText key={`written ${rendered + index}`} text={block.text} className="markdown-pending" skipLayout />
        ))}
      </>
    );
  }
}

/** How many renderings are kept for the next time their texts are shown. */
const KEPT_TEXTS = 400;
/** At most this many characters of text, in all, keep their renderings. */
const KEPT_CHARACTERS = 1_000_000;
const renderings = new Map<string, MessageRendering>();
let keptCharacters = 0;

/**
 * The rendering of a text, new or kept. Parsing and typesetting are the
 * costly part of a timeline, and going back to a conversation shows the
 * same texts again, so the latest renderings are kept (their parts are
 * immutable element trees, safe to show again).
 */
export function renderingOf(text: string): MessageRendering {
  const kept = renderings.get(text);
  if (kept !== undefined) {
    renderings.delete(text);
    renderings.set(text, kept);
    return kept;
  }
  const rendering = new MessageRendering(text);
  renderings.set(text, rendering);
  keptCharacters += text.length;
  for (const [oldest] of renderings) {
    if (renderings.size <= KEPT_TEXTS && keptCharacters <= KEPT_CHARACTERS) break;
    renderings.delete(oldest);
    keptCharacters -= oldest.length;
  }
  return rendering;
}

/** The text's whole rendering is kept: showing it again costs nothing. */
export function isKept(text: string): boolean {
  return renderings.get(text)?.done === true;
}

/** The whole rendering of a text, at once. */
export function renderMarkdown(text: string): ReactNode {
  const rendering = renderingOf(text);
  if (!rendering.done) rendering.advance(Number.POSITIVE_INFINITY);
  return rendering.element();
}
