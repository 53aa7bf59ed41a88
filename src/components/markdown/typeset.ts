// Typesetting the formulas of a parsed message with KaTeX, as rehype-katex
// does, within the bounds on a formula's box (boundFormulas). A formula
// whose source shows that its box cannot fit is not typeset at all: it
// shows its source at once, as typesetting and refusing it would.

import type { Element, ElementContent, Root, RootContent } from "hast";
import rehypeKatex from "rehype-katex";
import { unified } from "unified";
import { boundFormulas, cannotFit, classesOf, writtenFormula } from "./boundFormulas";

/**
 * KaTeX's settings: commands that reach outside the formula (links,
 * pictures, HTML attributes) refused, and limits on how far macros may
 * expand and how large a box may grow.
 */
export const katexOptions = { trust: false, maxExpand: 500, maxSize: 20 } as const;

const katex = unified().use(rehypeKatex, katexOptions).freeze();

function textOf(node: ElementContent): string {
  if (node.type === "text") return node.value;
  return node.type === "element" ? node.children.map(textOf).join("") : "";
}

/**
 * Replaces each formula whose source shows that it cannot fit by its
 * source. A formula is what rehype-katex typesets: an element with the
 * class `language-math`, `math-display` or `math-inline`, or, displayed,
 * the `pre` around a `code` element with `language-math`.
 */
function refuseUnfit(tree: Root): void {
  const open: Array<{ node: Root | Element; next: number }> = [{ node: tree, next: 0 }];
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
    const tex = textOf(scope);
    if (!cannotFit(tex)) continue;
    const written = writtenFormula(tex, display || inPre);
    if (inPre) {
      // The pre is the scope: it is replaced in its parent, one level up.
      open.pop();
      const parent = open.at(-1);
      if (parent !== undefined) parent.node.children[parent.next - 1] = written;
    } else {
      children[top.next - 1] = written;
    }
  }
}

/** Typesets every formula of the tree, each within the bounds on its box. */
export function typesetFormulas(tree: Root): void {
  refuseUnfit(tree);
  katex.runSync(tree);
  boundFormulas(tree);
}
