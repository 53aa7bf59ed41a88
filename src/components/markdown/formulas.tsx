// The formulas of a message are typeset one at a time, each a step of its
// own after the block that holds them is parsed: a paragraph of a hundred
// formulas shows as written meanwhile, and the page paints and answers
// between the steps. What shows in the end is what KaTeX would have made
// of the whole at once.
//
// In the tree of a parsed block, each formula becomes a slot (the element
// `formulaSlotTag`) that the page renders as a `FormulaSlot`, which shows
// the typeset formula: a block shows only once its formulas are typeset,
// so that a long paragraph is laid out once, not once for each formula.

import type { Element, ElementContent, Root as HastRoot, RootContent } from "hast";
import { createContext, useContext, type ReactNode } from "react";
import rehypeKatex from "rehype-katex";
import { unified } from "unified";
import { boundFormulas, cannotFit, writtenFormula } from "./boundFormulas";
import { countNodes, toReact } from "./hastToReact";

/**
 * KaTeX's settings: commands that reach outside the formula (links,
 * pictures, HTML attributes) refused, and limits on how far macros may
 * expand and how large a box may grow.
 */
export const katexOptions = { trust: false, maxExpand: 500, maxSize: 20 } as const;

/** The element that stands for a formula in a parsed block's tree until it is typeset. */
export const formulaSlotTag = "orvek-formula";

/** A formula found in a parsed block: what KaTeX is given, as rehype-katex finds it. */
export interface FoundFormula {
  /** The element that rehype-katex replaces with the typeset formula. */
  readonly scope: Element;
  readonly tex: string;
  readonly display: boolean;
}

/** A typeset formula, or its source when it is refused. */
export interface TypesetFormula {
  readonly node: ReactNode;
  /** The nodes of its tree. */
  readonly weight: number;
}

function classesOf(element: Element): readonly unknown[] {
  const names = element.properties.className;
  return Array.isArray(names) ? names : [];
}

function textOf(node: ElementContent): string {
  if (node.type === "text") return node.value;
  return node.type === "element" ? node.children.map(textOf).join("") : "";
}

/**
 * Replaces every formula of a block's tree by a slot, as rehype-katex
 * would replace it by its typesetting: an element with the class
 * `language-math`, `math-display` or `math-inline`, or the `pre` around a
 * `code` element with `language-math` (displayed). Answers the formulas
 * found, in order; the slots are numbered from `first`, the number of the
 * message's formulas before them.
 */
export function slotFormulas(tree: HastRoot, first: number): FoundFormula[] {
  const found: FoundFormula[] = [];
  const open: Array<{ node: HastRoot | Element; next: number }> = [{ node: tree, next: 0 }];
  for (let top = open.at(-1); top !== undefined; top = open.at(-1)) {
    const children: Array<RootContent | ElementContent> = top.node.children;
    const child = children[top.next];
    if (child === undefined) {
      open.pop();
      continue;
    }
    top.next += 1;
    if (child.type !== "element") continue;
    const classes = classesOf(child);
    const languageMath = classes.includes("language-math");
    const display = classes.includes("math-display");
    if (!languageMath && !display && !classes.includes("math-inline")) {
      open.push({ node: child, next: 0 });
      continue;
    }
    const inPre = child.tagName === "code" && languageMath && top.node.type === "element" && top.node.tagName === "pre";
    const scope = inPre ? (top.node as Element) : child;
    const slot: Element = { type: "element", tagName: formulaSlotTag, properties: { formula: first + found.length }, children: [] };
    found.push({ scope, tex: textOf(scope), display: display || inPre });
    if (inPre) {
      // The pre is the scope: it is replaced in its parent, one level up.
      open.pop();
      const parent = open.at(-1);
      if (parent !== undefined) parent.node.children[parent.next - 1] = slot;
    } else {
      children[top.next - 1] = slot;
    }
  }
  return found;
}

const katex = unified().use(rehypeKatex, katexOptions).freeze();

/** Typesets one formula as rehype-katex would, within the bounds on its box. */
export function typeset(formula: FoundFormula): TypesetFormula {
  if (cannotFit(formula.tex)) {
    const written = writtenFormula(formula.tex, formula.display);
    return { node: toReact({ type: "root", children: [written] }), weight: 2 };
  }
  const tree: HastRoot = { type: "root", children: [formula.scope] };
  katex.runSync(tree);
  boundFormulas(tree);
  return { node: toReact(tree), weight: countNodes(tree) };
}

/** The formulas of one message. */
export interface FormulaView {
  /** The typeset formula `index`, or undefined while it waits. */
  typeset(index: number): ReactNode | undefined;
  source(index: number): FoundFormula;
}

export const FormulaViewContext = createContext<FormulaView | undefined>(undefined);

/** A formula in a rendered block: typeset (its source, should it not be yet). */
export function FormulaSlot({ formula }: { formula: number }): ReactNode {
  const view = useContext(FormulaViewContext);
  if (view === undefined) return null;
  const node = view.typeset(formula);
  if (node !== undefined) return node;
  const { tex, display } = view.source(formula);
  return display ? `$$${tex}$$` : `$${tex}$`;
}
