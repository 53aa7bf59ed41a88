// Bounds on a parsed message before anything is built from it: how deep
// its tree may nest, and how much mathematics one message may typeset.
// Both walks are loops, not recursion: the tree they look at may be the
// deepest thing in the page.

import type { Nodes, Root, RootContent } from "mdast";

/**
 * How deep the tree of one message may nest (the root counts 1): room for
 * about eighteen lists one inside the other. A deeper message is refused
 * (`TreeTooDeep`) and shown as written; the steps after the parser recurse
 * once per level, and every level indents the text further.
 */
export const MAX_TREE_DEPTH = 40;

/** The formulas one message may typeset; later ones show their source. */
export const MAX_FORMULAS = 100;

/** The characters of formula source one message may typeset. */
export const MAX_FORMULA_SOURCE = 5_000;

/**
 * A formula that defines macros may expand them hundreds of times (up to
 * KaTeX's expansion limit), each time into a copy of their text, so its
 * source is charged this many times over: a definition and its use fit in
 * a few dozen characters.
 */
const MACRO_CHARGE = 100;
const DEFINES_MACROS = /\\(?:[gex]?def|(?:re)?newcommand|providecommand|let|futurelet|global|expandafter)(?![A-Za-z])/;

export class TreeTooDeep extends Error {
  constructor() {
    super("the Markdown tree nests too deep");
  }
}

/** What is left of one message's allowance for mathematics, spent in the order its formulas are written. */
export interface FormulaBudget {
  formulas: number;
  source: number;
}

export function formulaBudget(): FormulaBudget {
  return { formulas: MAX_FORMULAS, source: MAX_FORMULA_SOURCE };
}

/** Throws `TreeTooDeep` when the tree nests deeper than the bound. */
export function checkDepth(tree: Root): void {
  const pending: Array<[Nodes, number]> = [[tree, 1]];
  for (let next = pending.pop(); next !== undefined; next = pending.pop()) {
    const [node, depth] = next;
    if (depth > MAX_TREE_DEPTH) throw new TreeTooDeep();
    if ("children" in node) for (const child of node.children) pending.push([child, depth + 1]);
  }
}

/** Takes a formula's cost from the budget; false when it does not fit. */
function spend(budget: FormulaBudget, tex: string): boolean {
  const charge = DEFINES_MACROS.test(tex) ? tex.length * MACRO_CHARGE : tex.length;
  if (budget.formulas < 1 || charge > budget.source) {
    budget.formulas = 0;
    return false;
  }
  budget.formulas -= 1;
  budget.source -= charge;
  return true;
}

/** The formula as it was written, for a formula past the budget. */
function writtenForm(node: RootContent, source: string): RootContent {
  const start = node.position?.start.offset;
  const end = node.position?.end.offset;
  const value =
    start !== undefined && end !== undefined
      ? source.slice(start, end)
      : node.type === "math"
        ? `$$\n${node.value}\n$$`
        : `$${"value" in node ? node.value : ""}$`;
  return node.type === "math" ? { type: "paragraph", children: [{ type: "text", value }] } : { type: "text", value };
}

/**
 * Lets formulas through in the order they are written while the budget
 * lasts; every later formula becomes its source as plain text. Once the
 * budget is spent it stays spent, so no later, smaller formula slips in.
 */
export function limitFormulas(tree: Root, source: string, budget: FormulaBudget): void {
  const open: Array<{ children: RootContent[]; next: number }> = [{ children: tree.children, next: 0 }];
  for (let top = open.at(-1); top !== undefined; top = open.at(-1)) {
    const child = top.children[top.next];
    if (child === undefined) {
      joinTexts(top.children);
      open.pop();
      continue;
    }
    if ((child.type === "math" || child.type === "inlineMath") && !spend(budget, child.value)) {
      top.children[top.next] = writtenForm(child, source);
    } else if ("children" in child) {
      open.push({ children: child.children, next: 0 });
    }
    top.next += 1;
  }
}

/**
 * Joins neighbouring texts into one: a paragraph of thousands of formulas
 * past the budget is then one text, not thousands of pieces to build and
 * lay out.
 */
function joinTexts(children: RootContent[]): void {
  let kept = 0;
  for (const child of children) {
    const before = children[kept - 1];
    if (child.type === "text" && before?.type === "text") {
      children[kept - 1] = { type: "text", value: before.value + child.value };
    } else {
      children[kept] = child;
      kept += 1;
    }
  }
  children.length = kept;
}
