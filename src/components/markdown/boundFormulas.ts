// Bounds on a typeset formula's box. KaTeX caps the sizes a formula asks
// for only from above: `\rule[-5000em]`, `\raisebox{-5000em}` or a
// negative `\kern` still move things thousands of lines away, and deep
// constructions can grow large boxes of their own. KaTeX writes every
// size of its layout into `em` lengths of inline styles, so a formula any
// of whose lengths is out of bounds, either way, or that built an
// unreasonable number of elements, is shown as its source instead.
//
// Typesetting a formula that is then refused still costs its time (a
// matrix of a thousand cells takes half a second), so a formula whose
// source shows that it cannot fit is refused before it is typeset: every
// cell of an array, matrix or alignment builds half a dozen elements or
// more, and the cells are easy to count.
//
// A formula within those bounds may still be taller than a window (a nest
// of a hundred roots). KaTeX says how tall each line of a formula is (the
// struts that hold its lines open), so a formula taller than
// `TALL_FORMULA_EM` is marked (`katex-tall`): the page shows it in a box of
// that height that scrolls inside. Every other formula is laid out as
// KaTeX lays it out.

import type { Element, ElementContent, Root, RootContent } from "hast";

/** The largest length, in em, up or down, that a typeset formula may carry (about two screens). */
export const MAX_FORMULA_EM = 60;

/** The most elements one typeset formula may consist of. */
export const MAX_FORMULA_ELEMENTS = 4_000;

/** A formula taller than this, in em, shows in a box of this height that scrolls (`katex-tall`). */
export const TALL_FORMULA_EM = 16;

const EM_LENGTH = /(-?(?:\d+\.?\d*|\.\d+))em/g;

// The fewest elements KaTeX builds, in its HTML and its MathML together,
// for each further cell (after a `&`, or on a new row after `\\` or
// `\cr`) of the environments that lay out cells, even empty ones.
const ELEMENTS_PER_CELL = 6;
const CELL_ENVIRONMENTS = new Set([
  "matrix", "matrix*", "pmatrix", "pmatrix*", "bmatrix", "bmatrix*", "Bmatrix", "Bmatrix*", "vmatrix", "vmatrix*",
  "Vmatrix", "Vmatrix*", "smallmatrix", "array", "darray", "aligned", "alignedat", "align", "align*", "alignat",
  "alignat*", "gathered", "gather", "gather*", "split", "cases", "dcases", "rcases", "drcases",
]);
// Definitions may hold separators they never use, and verbatim text
// holds them as letters: such formulas are not counted.
const UNCOUNTABLE = /\\(?:[gex]?def|(?:re)?newcommand|providecommand|let|futurelet|verb)(?![A-Za-z])/;
const TOKEN = /\\(?:begin|end)\s*\{([^}]*)\}|\\(?:[A-Za-z]+|.)|%[^\n]*|&/gs;

/**
 * The fewest elements the typeset formula can have, if KaTeX can typeset
 * it, counted from the cells of its arrays: a formula past
 * `MAX_FORMULA_ELEMENTS` by this count is refused without typesetting it.
 * Zero when the source does not tell.
 */
export function leastElements(tex: string): number {
  if (!tex.includes("\\begin") || UNCOUNTABLE.test(tex)) return 0;
  const open: string[] = [];
  let least = 0;
  for (const [token, environment] of tex.matchAll(TOKEN)) {
    if (environment !== undefined) {
      if (token.startsWith("\\begin")) open.push(environment.trim());
      else open.pop();
      continue;
    }
    const within = open.at(-1);
    if (within === undefined || !CELL_ENVIRONMENTS.has(within)) continue;
    if (token === "&" || token === "\\\\" || token === "\\cr") least += ELEMENTS_PER_CELL;
  }
  return least;
}

/** The formula's source shows that its typeset box would be past the element bound. */
export function cannotFit(tex: string): boolean {
  return leastElements(tex) > MAX_FORMULA_ELEMENTS;
}

/** The class names of an element of the rendered tree. */
export function classesOf(element: Element): readonly unknown[] {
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

const STRUT_HEIGHT = /(?:^|;)\s*height:\s*(\d+\.?\d*|\.\d+)em/;

function childWithClass(element: Element, name: string): Element | undefined {
  return element.children.find((child): child is Element => child.type === "element" && classesOf(child).includes(name));
}

/**
 * How tall KaTeX made the formula `katex` (its element of class `katex`),
 * in em: its lines one under the other, each as tall as the tallest strut
 * of its parts.
 */
function heightOf(katex: Element): number {
  const html = childWithClass(katex, "katex-html");
  let total = 0;
  let line = 0;
  for (const part of html?.children ?? []) {
    if (part.type !== "element") continue;
    const names = classesOf(part);
    if (names.includes("newline")) {
      total += line;
      line = 0;
    } else if (names.includes("base")) {
      const style = childWithClass(part, "strut")?.properties.style;
      const height = typeof style === "string" ? STRUT_HEIGHT.exec(style)?.[1] : undefined;
      line = Math.max(line, Number(height ?? 0));
    }
  }
  return total + line;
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
export function writtenFormula(source: string, display: boolean): Element {
  return {
    type: "element",
    tagName: "span",
    properties: { className: ["katex-source"] },
    children: [{ type: "text", value: display ? `$$${source}$$` : `$${source}$` }],
  };
}

/**
 * Replaces every typeset formula whose box is out of bounds by its source,
 * and marks those taller than `TALL_FORMULA_EM`.
 */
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
    const names = classesOf(node);
    const display = names.includes("katex-display");
    if (display || names.includes("katex")) {
      const katex = display ? childWithClass(node, "katex") : node;
      if (!withinBounds(node)) top.children[top.next - 1] = writtenFormula(sourceOf(node), display);
      else if (katex !== undefined && heightOf(katex) > TALL_FORMULA_EM) katex.properties.className = [...classesOf(katex).map(String), "katex-tall"];
      continue;
    }
    open.push({ children: node.children, next: 0 });
  }
}
