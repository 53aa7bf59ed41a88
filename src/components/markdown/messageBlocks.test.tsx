import type { ReactNode } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import Markdown from "react-markdown";
import rehypeKatex from "rehype-katex";
import remarkMath from "remark-math";
import { describe, expect, it } from "vitest";
import type { Root } from "mdast";
import { boundFormulas } from "./boundFormulas";
import { formulaBudget, limitFormulas } from "./boundTree";
import { withLineFeeds } from "./lineEndings";
import { keepLineBreaks } from "./lineBreaks";
import { MessageRendering } from "./MarkdownRenderer";
import { BLOCK_TARGET, MAX_LINE_NESTING, splitMessage, STEP_COST } from "./messageBlocks";

/** The text parsed whole, with the settings and bounds of the page's renderer. */
function wholeRendering(text: string): string {
  const bounds = (tree: Root) => {
    keepLineBreaks(tree);
    limitFormulas(tree, text, formulaBudget());
  };
  return renderToStaticMarkup(
    <>
      {Markdown({
        skipHtml: true,
        urlTransform: () => "",
        remarkPlugins: [remarkMath, () => bounds],
        rehypePlugins: [[rehypeKatex, { trust: false, maxExpand: 500, maxSize: 20 }], () => boundFormulas],
        components: { a: ({ children }) => children, img: ({ alt }) => alt ?? null },
        children: text,
      })}
    </>,
  );
}

/** The page's rendering of the text, every step of it made. */
function renderMarkdown(text: string): ReactNode {
  const rendering = new MessageRendering(text);
  rendering.make(Number.POSITIVE_INFINITY);
  return rendering.view(rendering.made);
}

/** White space between elements is not shown; nothing else may differ. */
const shown = (html: string) => html.replace(/>\s+</g, "><").trim();

/** A paragraph long enough that a block may end after it. */
const filler = (n: number) => `Paragraph ${n}: ${"words of an ordinary paragraph ".repeat(Math.ceil(BLOCK_TARGET / 31))}\n\n`;

/** A line long enough that a block could end after it. */
const long = `${"words of an ordinary line ".repeat(Math.ceil(BLOCK_TARGET / 26))}`;

// Shapes whose meaning reaches across blank lines, each long enough that a
// block could end inside it: cutting the text there would change what it
// renders.
const normalShapes: Array<[string, string]> = [
  ["a loose list", `- ${long}\n\n- two\n\n- three\n`],
  ["an ordered list that goes on after blank lines", `1. ${long}\n\n2. two\n\n7. seven\n`],
  ["a fence with blank lines and lines at its left edge", `\`\`\`\n${long}\n\nnot a paragraph\n\n# not a heading\n\`\`\`\n`],
  ["a tilde fence closed by a longer run", `~~~ info\n${long}\n\ny\n~~~~~\n`],
  ["a display formula with blank lines", `$$\n\\sum_i x_i ${long.slice(0, 40)}\n${long}\n\nx\n$$\n`],
  ["indented code after a blank line", `    ${long}\n\n    more code\n`],
  ["a quote over blank lines", `> ${long}\nlazy\n\n> again\n`],
  ["a list item with a second paragraph", `- ${long}\n\n  its second paragraph\n`],
  ["line ends with carriage returns", `\`\`\`\r\n${long}\r\n\r\nstill code\r\n\`\`\`\r\n`],
  ["an HTML comment over blank lines", `<!-- ${long}\n\nstill hidden -->\n`],
  ["a link to a definition further on", `[a link][ref] ${long}\n\n[ref]: https://example.com\n`],
  ["emphasis, code, links and formulas", `Some **bold**, *em*, \`code\`, [a link](https://x.example) and $x^2$. ${long}\n`],
  // Underlined headings one after another: a block may end after any of them.
  ["underlined headings in a row", `${"Title\n---\nA line of text\nand its second line\n===\n".repeat(120)}after\n`],
  // A lazy line in a list or a quote: what follows is not a heading's underline.
  ["underlines after lazy lines", `${"- item\nlazy\n===\n> quote\nlazy\n---\n".repeat(120)}after\n`],
  ["lines ended by carriage returns alone", `${"a\r-\r".repeat(300)}\r\rText\r\r`],
];

// Long paragraphs of formulas and words, which are parsed in pieces.
const formulaParagraphs: Array<[string, string]> = [
  ["one line of formulas", `Table: ${"$x_{1}^2$ ".repeat(900)}end.`],
  ["formulas with words between them", `A ${Array.from({ length: 600 }, (_, k) => `$a_{${k}}$ and w${k}`).join(", ")}.`],
  ["a formula on each line", Array.from({ length: 400 }, (_, k) => `$y^{${k}}$ is the power`).join("\n")],
  ["lines that start with formulas after words", `Start\n${Array.from({ length: 400 }, (_, k) => `$z_${k}$`).join("\n")}`],
  ["escaped and unclosed dollars", `Costs \\$5 ${"$p_1$ \\$ $q$ ".repeat(300)} and $ alone`],
  ["formulas of two dollars inline", `Mixed ${"$$u$$ $v$ ".repeat(400)}`],
  ["tabs, runs of blanks and a hard break", `Spaced ${"$a$\t$b$   $c$ ".repeat(200)}x  \n${"$d$ ".repeat(300)}`],
  ["line ends with carriage returns", `Lines\r\n${Array.from({ length: 400 }, (_, k) => `$w_${k}$ word`).join("\r")}`],
  ["emphasis keeps it whole", `With *stars* ${"$e_1$ ".repeat(600)}`],
  ["a code tick keeps it whole", `With \`code\` ${"$f_1$ ".repeat(600)}`],
];

describe("splitMessage", () => {
  // Every line ending the parser knows, each line ending a text in turn.
  const endings: Array<[string, (index: number) => string]> = [
    ["a line feed", () => "\n"],
    ["a carriage return", () => "\r"],
    ["a carriage return and line feed", () => "\r\n"],
    ["mixed", (index) => ["\r", "\r\n", "\n"][index % 3] as string],
  ];
  const withEndings = (lines: string[], ending: (index: number) => string) => lines.map((line, index) => line + ending(index)).join("");
  const texts: Array<[string, string[]]> = [
    ["underlined headings (a, -)", `m1 ${"a\n-\n".repeat(9997)}`.split("\n")],
    ["a line of quote markers", ["m1 ", `${">".repeat(39_000)} y`]],
    ["list lines", Array<string>(10_000).fill("- a")],
    ["an ordinary long text", [filler(1), "- one", "- two", "", "```", "code", "", "more code", "```", "", filler(2), "Title", "===", "", filler(3)].flatMap((part) => part.split("\n"))],
  ];
  it.each(texts.flatMap(([name, lines]) => endings.map(([ending, next]) => [name, ending, withEndings(lines, next), withEndings(lines, () => "\n")] as const)))(
    "%s, lines ended by %s, cut and cost as with line feeds",
    (_, _ending, text, withFeeds) => {
      expect(splitMessage(text)).toEqual(splitMessage(withFeeds));
    },
  );

  it.each(normalShapes)("%s renders as in the whole text, cut into blocks around it", (_, shape) => {
    const text = [filler(1), shape, "\n", filler(2), shape].join("");
    const blocks = splitMessage(text);
    expect(blocks.map((block) => block.text).join("")).toBe(withLineFeeds(text));
    expect(blocks.every((block) => block.markdown)).toBe(true);
    expect(shown(renderToStaticMarkup(<>{renderMarkdown(text)}</>))).toBe(shown(wholeRendering(withLineFeeds(text))));
  });

  it.each(formulaParagraphs)("a paragraph of %s renders as in the whole text, parsed in pieces where it may be", (name, paragraph) => {
    const text = `${filler(1)}${paragraph}\n\n${filler(2)}`;
    const cut = splitMessage(text).some((block) => block.cuts.length > 0);
    expect(cut).toBe(!name.includes("keeps it whole"));
    expect(shown(renderToStaticMarkup(<>{renderMarkdown(text)}</>))).toBe(shown(wholeRendering(withLineFeeds(text))));
  });

  it("shows every block after the first one past the budget as written, however cheap", () => {
    const blocks = splitMessage(`${"Title\n---\n".repeat(10_000)}\nA short last paragraph.\n`);
    const first = blocks.findIndex((block) => !block.markdown);
    expect(first).toBeGreaterThan(0);
    expect(blocks.slice(first).every((block) => !block.markdown)).toBe(true);
  });

  it("ends a block after an underlined heading once the block's estimate is spent, but never inside a list or a quote", () => {
    const headings = "Title\n---\n".repeat(2000);
    const blocks = splitMessage(headings);
    expect(blocks.length).toBeGreaterThan(1);
    expect(Math.max(...blocks.map((block) => block.cost))).toBeLessThan(2 * STEP_COST);
    expect(splitMessage("- item\nlazy\n===\n".repeat(2000))).toHaveLength(1);
    expect(splitMessage("> quote\nlazy\n---\n".repeat(2000))).toHaveLength(1);
  });

  it("cuts a long text where a block may end once the block is long enough, and keeps a short text whole", () => {
    expect(splitMessage("# Title\n\nA short message.\n\nAnother paragraph.")).toHaveLength(1);
    const long = [filler(1), filler(2), filler(3)].join("");
    expect(splitMessage(long).map((block) => block.text)).toEqual([filler(1), filler(2), filler(3)]);
    // Nothing that goes on from above (a list item, a quote, an indented
    // line) starts a block, nor does anything inside a fence.
    for (const next of ["- item\n", "> quote\n", "  indented\n", "2. item\n"]) {
      expect(splitMessage(filler(1) + next)).toHaveLength(1);
    }
    expect(splitMessage(`\`\`\`\n${filler(1)}text\n\`\`\`\n`)).toHaveLength(1);
    // A link definition or a raw HTML block that spans blank lines keeps the text whole.
    expect(splitMessage(`${filler(1)}[a]: b\n\n${filler(2)}`)).toHaveLength(1);
    expect(splitMessage(`<!--\n\n${filler(1)}-->\n\n${filler(2)}`)).toHaveLength(1);
  });

  it.each([
    ["quote markers by the thousand on one line", `${">".repeat(39_000)} y`],
    ["quote markers with blanks", `${"> ".repeat(3000)}x`],
    ["list bullets on one line", `${"- ".repeat(3000)}x`],
    ["one more container than a line may open", `${"> ".repeat(MAX_LINE_NESTING + 1)}x`],
    ["nested emphasis runs", `${"*".repeat(4999)}x${"*".repeat(4999)}`],
    ["emphasis that never closes", "*a_ ".repeat(10_000)],
    ["thousands of underlined headings", "a\n=\n".repeat(10_000)],
    ["thousands of list lines", "- a\n".repeat(10_000)],
    ["a deep list, line after line", Array.from({ length: 190 }, (_, depth) => `${"  ".repeat(depth)}- a`).join("\n")],
    ["thousands of fences", "```\n".repeat(10_000)],
    ["thousands of lines", "a\n".repeat(20_000)],
    ["unclosed comments", "</ <!-- ".repeat(5000)],
  ])("shows a text of %s as written", (_, text) => {
    expect(splitMessage(text).some((block) => !block.markdown)).toBe(true);
  });

  it.each([
    ["a nest of sixteen quotes", `${"> ".repeat(MAX_LINE_NESTING)}x`],
    ["forty thousand characters of prose in paragraphs", "A line of ordinary prose, written as a report is.\n".repeat(800).replace(/((?:.*\n){5})/g, "$1\n")],
    ["forty thousand characters of Markdown", "## Part\n\nText with **bold** and `code` and a [link](https://x.example).\n\n- one\n- **two**\n  - nested\n\n> a quote\n\n```\ncode\n```\n\n".repeat(300)],
    ["a paragraph of four thousand formulas", "$x_{1}^2$ ".repeat(4000)],
  ])("parses %s as Markdown", (_, text) => {
    expect(splitMessage(text).every((block) => block.markdown)).toBe(true);
  });
});
