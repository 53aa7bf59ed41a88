import type { Root } from "hast";
import { Fragment, type ReactNode } from "react";
import { toReact } from "./hastToReact";
import { KeptRenderings } from "./keptRenderings";
import { shownText } from "./lineEndings";
import type { TurnOrder } from "./orderedQueue";
import type { RenderedPart } from "./renderMessage";
import { pageRenderQueue, type RenderJob } from "./renderQueue";
import { WrittenText } from "./WrittenText";
import "./katex.css";

// Message text comes from other people and from agents, so it is rendered as
// inert text: raw HTML is dropped, nothing is loaded, nothing can be clicked.
// Parsing and typesetting, whose cost no look at the text can foretell, run
// in a worker of their own, under a deadline no text can outlast
// (renderQueue, renderMessage). What comes back is a finished tree of
// bounded parts; the page's thread only turns each part into elements, a
// step at a time, in the turns the page takes for all the messages it shows
// (renderTurns). Until its part is made, the rest of the text shows as
// written; a text the worker could not finish in time shows as written.

/**
 * About how long one node of a finished tree costs the page's thread, in
 * milliseconds: made into an element, then committed and laid out by the
 * page after the turn.
 */
const NODE_MS = 0.02;

/**
 * A message's rendering. The worker is asked for its parts once a place
 * shows the text; then the parts are made into elements a step at a time,
 * in order. The steps made are kept and shared by every place that shows
 * the text; each place counts for itself how many of them it shows
 * (`view`).
 */
export class MessageRendering implements RenderJob {
  /** The text as it shows: its rest as written is cut from it. */
  private readonly source: string;
  private parts: ReadonlyArray<Omit<RenderedPart, "children">> | undefined;
  /** The trees of the parts not yet made: each is let go once made. */
  private readonly trees: Array<Root | undefined> = [];
  private readonly madeParts: ReactNode[] = [];
  private whole: ReactNode | undefined;
  /** The worker could not render the text: it shows as written. */
  failed = false;
  /** The places waiting for the worker's answer. */
  private readonly waiting = new Set<() => void>();
  private leaveQueue: (() => void) | undefined;
  /** The nodes of the element trees made so far. */
  weight = 0;

  constructor(
    readonly text: string,
    private readonly grew: (rendering: MessageRendering) => void = () => undefined,
  ) {
    this.source = shownText(text);
  }

  /** The worker has answered: the steps can be taken. */
  get ready(): boolean {
    return this.failed || this.parts !== undefined;
  }

  /** The steps made so far. */
  get made(): number {
    return this.madeParts.length;
  }

  /** Every step is made. */
  get complete(): boolean {
    return this.failed || (this.parts !== undefined && this.madeParts.length === this.parts.length);
  }

  /**
   * Asks the worker for the parts (once for all places), and calls `onReady`
   * when they are there; answers the way to stop asking. A text nobody
   * waits for any more leaves the worker's queue.
   */
  ask(onReady: () => void, order?: TurnOrder): () => void {
    this.waiting.add(onReady);
    this.leaveQueue ??= pageRenderQueue.add(this, order);
    return () => {
      this.waiting.delete(onReady);
      if (this.waiting.size > 0 || this.ready) return;
      this.leaveQueue?.();
      this.leaveQueue = undefined;
    };
  }

  /** The text has come into view: the worker takes it next. */
  hurry(): void {
    pageRenderQueue.hurry(this);
  }

  /** The worker's answer. */
  finish(parts: readonly RenderedPart[] | undefined): void {
    this.leaveQueue = undefined;
    if (parts === undefined) this.failed = true;
    else {
      // Only the trees' places are kept with the parts: each tree is let go once it is made.
      this.parts = parts.map(({ nodes, start, end }) => ({ nodes, start, end }));
      for (const part of parts) this.trees.push(part.children === undefined ? undefined : { type: "root", children: part.children });
    }
    const waiting = [...this.waiting];
    this.waiting.clear();
    for (const onReady of waiting) onReady();
  }

  /** Makes the steps up to `step` (counted from 0), in order; steps made before cost nothing. */
  make(step: number): void {
    while (this.made <= step && !this.complete) this.next();
  }

  /**
   * About how long, in milliseconds, showing step `step` takes the page's
   * thread: making its part, or not when it is made, and then committing
   * and laying out its elements, which every place that shows it does.
   */
  cost(step: number): number {
    return (this.parts?.[step]?.nodes ?? 0) * NODE_MS;
  }

  private next(): void {
    const index = this.madeParts.length;
    const part = this.parts?.[index] as Omit<RenderedPart, "children">;
    const tree = this.trees[index];
    this.trees[index] = undefined;
    const node =
      tree === undefined ? <WrittenText text={this.source.slice(part.start, part.end)} /> : toReact(tree);
    this.madeParts.push(<Fragment key={index}>{node}</Fragment>);
    this.weight += part.nodes;
    this.grew(this);
  }

  /**
   * What one place shows once it has taken `shown` of the steps: the parts
   * made, then each part still to make as written, a box of its own that
   * stays as it is while the parts before it are made.
   */
  view(shown: number): ReactNode {
    if (this.failed) return <WrittenText text={this.source} />;
    const count = Math.min(shown, this.made);
    if (this.complete && count === this.made) return (this.whole ??= this.shownParts(count));
    return this.shownParts(count);
  }

  // Always the same shape, so that the elements of the parts made stay as
  // they are from one step to the next.
  private shownParts(count: number): ReactNode {
    const waiting =
      this.parts === undefined
        ? [<WrittenText key="pending" text={this.source} className="markdown-pending" skipLayout />]
        : this.parts.slice(count).map((part, index) => (
            <WrittenText key={`pending ${count + index}`} text={this.source.slice(part.start, part.end)} className="markdown-pending" skipLayout />
          ));
    return (
      <>
        {this.madeParts.slice(0, count)}
        {waiting}
      </>
    );
  }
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
