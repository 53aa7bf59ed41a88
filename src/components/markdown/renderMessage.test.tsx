import type { Root } from "mdast";
import Markdown from "react-markdown";
import { renderToStaticMarkup } from "react-dom/server";
import rehypeKatex from "rehype-katex";
import remarkBreaks from "remark-breaks";
import remarkMath from "remark-math";
import { describe, expect, it } from "vitest";
import { TALL_FORMULA_EM } from "./boundFormulas";
import { formulaBudget, limitFormulas } from "./boundTree";
import { toReact } from "./hastToReact";
import { shownText } from "./lineEndings";
import { MAX_BLOCK_NODES, PART_NODES, renderMessage, type RenderedPart } from "./renderMessage";
import { katexOptions } from "./typeset";

/** The rendering through react-markdown in one go, with the settings and bounds of the page's renderer. */
function referenceRendering(text: string): string {
  const source = shownText(text);
  return renderToStaticMarkup(
    <Markdown
      skipHtml
      urlTransform={() => ""}
      remarkPlugins={[remarkMath, remarkBreaks, () => (tree: Root) => limitFormulas(tree, source, formulaBudget())]}
      rehypePlugins={[[rehypeKatex, katexOptions]]}
      components={{ a: ({ children }) => children, img: ({ alt }) => alt ?? null }}
    >
      {source}
    </Markdown>,
  );
}

/** What the page shows of the worker's parts, every part made. */
function rendered(parts: readonly RenderedPart[], text: string): string {
  const source = shownText(text);
  return parts
    .map((part) =>
      part.children === undefined
        ? `<written>${source.slice(part.start, part.end)}</written>`
        : renderToStaticMarkup(<>{toReact({ type: "root", children: part.children })}</>),
    )
    .join("");
}

const long = "words of an ordinary line ".repeat(80);

// Texts as people and agents write them: each renders as react-markdown
// renders it.
const normalTexts: Array<[string, string]> = [
  ["plain paragraphs", `First paragraph.\n\nSecond paragraph with ${long}`],
  ["lines kept as typed", "first line\nsecond line\r\nthird line\rfourth"],
  ["emphasis, code, links and formulas", "Some **bold**, *em*, `code`, [a link](https://x.example) and $x^2$."],
  ["a loose list", `- ${long}\n\n- two\n\n- three\n`],
  ["an ordered list with formulas", "1. one\n2. two $x$\n3. three $\\frac{a}{b}$"],
  ["a nested list", "- a\n  - b\n    - c\n- d"],
  ["a fence with blank lines", "```js\nconst a = 1;\n\nconst b = 2;\n```"],
  ["indented code", "    code line\n\n    more code"],
  ["a quote over lines", "> quoted\n> lines\n\n> again"],
  ["headings of both kinds", "# One\n\nTitle\n===\n\n## Two\n\nText\n---"],
  ["a displayed formula", "Before\n\n$$\n\\sum_{i=1}^n i = \\frac{n(n+1)}{2}\n$$\n\nAfter"],
  ["a math fence", "```math\na^2 + b^2 = c^2\n```"],
  ["escaped and unclosed dollars", "Costs \\$5 and $p_1$ then $ alone"],
  ["raw HTML and comments", "a <b>bold</b> claim <!-- hidden -->\n\n<div>\nblock\n</div>\n\nafter"],
  ["a link to a definition further on", "[a link][ref] here\n\n[ref]: https://example.com"],
  ["pictures, inside links too", "![alt text](https://e.com/x.png) and [![logo](https://e.com/l.png)](https://e.com) and ![](x.png)"],
  ["a thematic break", "above\n\n***\n\nbelow"],
  ["a formula that fails to parse", "bad $\\frac{1}{$ formula"],
  ["more formulas than a message may typeset", Array.from({ length: 120 }, (_, index) => `$x_{${index}}$`).join(" and ")],
  ["a wide formula", `$\\left( ${"a_1 b_1 c_1 ".repeat(30)}\\right)$`],
];

describe("renderMessage", () => {
  it.each(normalTexts)("renders %s exactly as react-markdown does", (_, text) => {
    expect(rendered(renderMessage(text), text)).toBe(referenceRendering(text));
  });

  it("cuts a long text into parts between its blocks, in order, each about the size of one step, rendering as the whole does", () => {
    const text = Array.from({ length: 150 }, (_, index) => `## Part ${index}\n\nText with **bold**, *em* and $a_{${index}}$.\n\n- one\n- two\n\n${long}`).join("\n\n");
    const parts = renderMessage(text);
    expect(parts.length).toBeGreaterThan(2);
    expect(parts[0]?.start).toBe(0);
    expect(parts.at(-1)?.end).toBe(shownText(text).length);
    for (const [index, part] of parts.entries()) {
      expect(part.children).toBeDefined();
      expect(part.nodes).toBeLessThanOrEqual(PART_NODES);
      if (index > 0) expect(part.start).toBeGreaterThanOrEqual(parts[index - 1]!.end);
    }
    expect(rendered(parts, text)).toBe(referenceRendering(text));
  });

  it("shows a single block too large to make in one step as written, and the blocks around it rendered", () => {
    const lines = "a line\n".repeat(Math.ceil(MAX_BLOCK_NODES / 3) + 1);
    const text = `# Before\n\n${lines}\n*after*`;
    const parts = renderMessage(text);
    expect(parts.map((part) => part.children === undefined)).toEqual([false, true, false]);
    expect(rendered(parts, text)).toBe(`<h1>Before</h1>\n<written>${lines.trimEnd()}</written><p><em>after</em></p>`);
  });

  it.each([
    ["a nest of roots", `$${"\\sqrt{".repeat(140)}a${"}".repeat(140)}$`, true],
    ["a displayed column of forty rows", `$$\\begin{matrix}${"a\\\\".repeat(40)}\\end{matrix}$$`, true],
    ["forty lines of an inline formula", `$${"a\\\\".repeat(40)}$`, true],
    ["a fraction", "$\\frac{a}{b}$", false],
    ["a tall but ordinary matrix", "$$\\begin{pmatrix}a\\\\b\\\\c\\\\d\\\\e\\end{pmatrix}$$", false],
    ["a long formula of one line", `$${"a+".repeat(300)}a$`, false],
  ])(`marks a formula taller than ${TALL_FORMULA_EM} em to show in a box that scrolls: %s`, (_, text, tall) => {
    const html = rendered(renderMessage(text), text);
    expect(html).toContain('class="katex');
    expect(html.includes("katex-tall")).toBe(tall);
  });

  it.each([
    ["a tree nested too deep", `${"> ".repeat(60)}deep`],
  ])("throws for %s: the text shows as written", (_, text) => {
    expect(() => renderMessage(text)).toThrow();
  });
});
