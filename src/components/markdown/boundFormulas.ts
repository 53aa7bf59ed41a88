// Bounds on a typeset formula's box. KaTeX caps the sizes a formula asks
// for only from above: `\rule[-5000em]`, `\raisebox{-5000em}` or a
// negative `\kern` still move things thousands of lines away, and deep
// constructions can grow large boxes of their own. KaTeX writes every
// size of its layout into `em` lengths of inline styles, so a formula any
// of whose lengths is out of bounds, either way, or that built an
// unreasonable number of elements, is shown as its source instead.

import type { Element, ElementContent, Root, RootContent } from "hast";

/** The largest length, in em, up or down, that a typeset formula may carry (about two screens). */
export const MAX_FORMULA_EM = 60;

/** The most elements one typeset formula may consist of. */
export const MAX_FORMULA_ELEMENTS = 4_000;

const EM_LENGTH = /(-?(?:\d+\.?\d*|\.\d+))em/g;

function classes(element: Element): readonly unknown[] {
  const names = element.properties.className;
  return Array.isArray(names) ? names : [];
}

function styleWithin(style: unknown): boolean {
  if (typeof style !== "string") return true;
  for (const length of style.matchAll(EM_LENGTH)) {
    if (Math.abs(Number(length[1])) > MAX_FORMULA_EM) return false;
  }
  return true;
}

/** The formula's box stays within the bounds: every length and the element count. */
function withinBounds(formula: Element): boolean {
  let elements = 0;
  const pending: ElementContent[] = [formula];
  for (let node = pending.pop(); node !== undefined; node = pending.pop()) {
    if (node.type !== "element") continue;
    elements += 1;
    if (elements > MAX_FORMULA_ELEMENTS || !styleWithin(node.properties.style)) return false;
    for (const child of node.children) pending.push(child);
  }
  return true;
}

/** The TeX source KaTeX keeps in the formula's annotation. */
function sourceOf(formula: Element): string {
  const pending: ElementContent[] = [formula];
  for (let node = pending.pop(); node !== undefined; node = pending.pop()) {
    if (node.type !== "element") continue;
    if (node.tagName === "annotation") {
      return node.children.map((child) => (child.type === "text" ? child.value : "")).join("");
    }
    for (const child of node.children) pending.push(child);
  }
  return "";
}

/** The formula as written, in place of its out-of-bounds box. */
function writtenForm(formula: Element, display: boolean): Element {
  const source = sourceOf(formula);
  return {
    type: "element",
    tagName: "span",
    properties: { className: ["katex-source"] },
    children: [{ type: "text", value: display ? `$$${source}$$` : `$${source}$` }],
  };
}

/** Replaces every typeset formula whose box is out of bounds by its source. */
export function boundFormulas(tree: Root): void {
  const open: Array<{ children: Array<RootContent | ElementContent>; next: number }> = [{ children: tree.children, next: 0 }];
  for (let top = open.at(-1); top !== undefined; top = open.at(-1)) {
    const node = top.children[top.next];
    if (node === undefined) {
      open.pop();
      continue;
    }
    top.next += 1;
    if (node.type !== "element") continue;
    const names = classes(node);
    const display = names.includes("katex-display");
    if (display || names.includes("katex")) {
      if (!withinBounds(node)) top.children[top.next - 1] = writtenForm(node, display);
      continue;
    }
    open.push({ children: node.children, next: 0 });
  }
}
