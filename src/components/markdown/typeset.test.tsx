import type { Element, Root } from "hast";
import katex from "katex";
import { renderToStaticMarkup } from "react-dom/server";
import rehypeKatex from "rehype-katex";
import { unified } from "unified";
import { afterEach, describe, expect, it, vi } from "vitest";
import { boundFormulas, leastElements, MAX_FORMULA_ELEMENTS } from "./boundFormulas";
import { toReact } from "./hastToReact";
import { katexOptions, typesetFormulas } from "./typeset";

afterEach(() => vi.restoreAllMocks());

/** The elements KaTeX builds for `tex`, in its HTML and MathML together. */
function elementsOf(tex: string, displayMode = false): number {
  return katex.renderToString(tex, { ...katexOptions, displayMode, strict: "ignore" }).match(/<[a-z]/gi)?.length ?? 0;
}

/** A formula as the parser hands it over: inline, or displayed in a `pre`. */
function found(tex: string, display: boolean): Element {
  const code: Element = {
    type: "element",
    tagName: "code",
    properties: { className: ["language-math", display ? "math-display" : "math-inline"] },
    children: [{ type: "text", value: tex }],
  };
  return display ? { type: "element", tagName: "pre", properties: {}, children: [code] } : code;
}

/** What typesetting the whole formula and then bounding its box shows. */
function typesetThenBounded(tex: string, display: boolean): string {
  const tree: Root = { type: "root", children: [found(tex, display)] };
  unified().use(rehypeKatex, katexOptions).runSync(tree);
  boundFormulas(tree);
  return renderToStaticMarkup(<>{toReact(tree)}</>);
}

/** What the worker's typesetting shows. */
function typeset(tex: string, display: boolean): string {
  const tree: Root = { type: "root", children: [found(tex, display)] };
  typesetFormulas(tree);
  return renderToStaticMarkup(<>{toReact(tree)}</>);
}

const cells = (count: number, environment = "matrix") => `\\begin{${environment}}${Array<string>(count).fill("a").join("&")}\\end{${environment}}`;
const rows = (count: number) => `\\begin{pmatrix}${Array<string>(count).fill("a & b").join("\\\\")}\\end{pmatrix}`;

describe("formulas whose source shows they cannot fit", () => {
  it.each([
    ["a matrix of 960 cells", cells(960), false],
    ["a displayed array of 2,400 cells", `\\begin{array}{c}${Array<string>(2400).fill("x").join("&")}\\end{array}`, true],
    ["a matrix of 700 rows", rows(700), false],
  ])("%s shows its source without being typeset, as typesetting and refusing it would", (_, tex, display) => {
    const expected = typesetThenBounded(tex, display);
    expect(expected).toContain('class="katex-source"');
    const spy = vi.spyOn(katex, "renderToString");
    const made = typeset(tex, display);
    expect(spy).not.toHaveBeenCalled();
    expect(made).toBe(expected);
  });

  it("typesets a formula whose cells may fit", () => {
    const made = typeset(cells(200), false);
    expect(made).toBe(typesetThenBounded(cells(200), false));
    expect(made).toContain('class="katex"');
  });

  it.each([
    ["plain formulas", ["x^2", "\\frac{a}{b}", "\\sum_{i=1}^n i"]],
    [
      "every environment of cells, empty and full",
      ["matrix", "pmatrix", "bmatrix", "Bmatrix", "vmatrix", "Vmatrix", "smallmatrix", "aligned", "gathered", "cases", "dcases", "rcases"].flatMap(
        (environment) => [cells(40, environment), `\\begin{${environment}}${"&".repeat(40)}\\end{${environment}}`, `\\begin{${environment}}${"\\\\".repeat(40)}\\end{${environment}}`],
      ),
    ],
    ["arrays and alignments with arguments", [`\\begin{array}{cc}${"a&b\\\\".repeat(30)}\\end{array}`, `\\begin{alignedat}{2}${"a&=b&c\\\\".repeat(30)}\\end{alignedat}`]],
    ["nested matrices and rows given by \\cr", [`\\begin{matrix}${cells(10)}&${cells(10)}\\\\a\\cr b\\end{matrix}`]],
    ["separators the source does not lay out", ["\\begin{matrix}a\\end{matrix}\\text{a \\& b}", `\\def\\r{${"&".repeat(400)}}\\begin{matrix}a\\end{matrix}`, `\\begin{matrix}a % ${"&".repeat(400)}\n\\end{matrix}`]],
  ])("never counts more elements than KaTeX builds: %s", (_, formulas) => {
    for (const tex of formulas) expect(leastElements(tex)).toBeLessThanOrEqual(elementsOf(tex));
  });

  it("counts enough cells to refuse before typesetting what typesetting would refuse", () => {
    expect(leastElements(cells(960))).toBeGreaterThan(MAX_FORMULA_ELEMENTS);
    expect(elementsOf(cells(960))).toBeGreaterThan(MAX_FORMULA_ELEMENTS);
  });
});
