// @vitest-environment jsdom
import { cleanup, render } from "@testing-library/react";
import katex from "katex";
import { afterEach, describe, expect, it, vi } from "vitest";
import { MarkdownText } from "./MarkdownText";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function show(text: string): HTMLElement {
  const { container } = render(<MarkdownText text={text} />);
  const section = container.querySelector("section.markdown");
  if (!(section instanceof HTMLElement)) throw new Error("no markdown section");
  return section;
}

/** Every element that could navigate, load or run something. */
function activeElements(root: HTMLElement): Element[] {
  return [...root.querySelectorAll("a, img, script, iframe, object, embed, video, audio, source, link, style, form, input, button")];
}

function attributesOf(root: HTMLElement): string[] {
  return [...root.querySelectorAll("*")].flatMap((element) =>
    [...element.attributes].map((attribute) => `${attribute.name}=${attribute.value}`),
  );
}

describe("MarkdownText keeps message text inert", () => {
  it.each([
    { name: "a javascript: link", text: "[press here](javascript:alert(1))", shown: "press here" },
    { name: "a link with a title", text: '[docs](https://example.com/a "Title")', shown: "docs" },
    { name: "an autolink", text: "<https://example.com/path>", shown: "https://example.com/path" },
    { name: "a reference link", text: "[ref][1]\n\n[1]: javascript:alert(1)", shown: "ref" },
    { name: "an image", text: "![a red square](https://example.com/x.png)", shown: "a red square" },
    { name: "an image without alternative text", text: "before ![](https://example.com/x.png) after", shown: "before  after" },
    { name: "an image inside a link", text: "[![logo](https://e.com/l.png)](https://e.com)", shown: "logo" },
  ])("$name shows only its words", ({ text, shown }) => {
    const section = show(text);
    expect(section.textContent).toBe(shown);
    expect(activeElements(section)).toEqual([]);
    expect(attributesOf(section).filter((a) => /^(href|src|srcset)=/.test(a))).toEqual([]);
  });

  it.each([
    { name: "an <img onerror>", text: 'look <img src="x" onerror="alert(1)"> here' },
    { name: "a block of raw HTML", text: '<div onclick="alert(1)">\n<script>alert(1)</script>\n</div>' },
    { name: "an inline tag pair", text: "a <b>bold</b> claim" },
    { name: "an iframe", text: '<iframe src="https://example.com"></iframe>' },
    { name: "an HTML comment", text: "visible <!-- hidden --> end" },
  ])("raw HTML ($name) is neither shown nor rendered", ({ text }) => {
    const section = show(text);
    expect(section.textContent).not.toMatch(/[<>]/);
    expect(section.textContent).not.toMatch(/onerror|onclick|script|iframe|hidden/);
    expect(activeElements(section)).toEqual([]);
    expect(section.querySelector("b, div")).toBeNull();
    expect(attributesOf(section).filter((a) => /^on/i.test(a))).toEqual([]);
  });

  it("keeps the words around skipped HTML", () => {
    expect(show("a <b>bold</b> claim").textContent).toBe("a bold claim");
  });

  it("renders plain Markdown without extensions", () => {
    const section = show("# Title\n\n*em* and **strong** and `code`\n\n- one\n- two\n\n> quoted\n\n~~not struck~~\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nhttps://example.com/bare");
    expect(section.querySelector("h1")?.textContent).toBe("Title");
    expect(section.querySelector("em")?.textContent).toBe("em");
    expect(section.querySelector("strong")?.textContent).toBe("strong");
    expect(section.querySelector("code")?.textContent).toBe("code");
    expect(section.querySelectorAll("li")).toHaveLength(2);
    expect(section.querySelector("blockquote")?.textContent?.trim()).toBe("quoted");
    // No strike-through, tables or bare-address links.
    expect(section.querySelector("del, table, a")).toBeNull();
    expect(section.textContent).toContain("~~not struck~~");
    expect(section.textContent).toContain("https://example.com/bare");
  });

  it("adds the given class beside markdown", () => {
    const { container } = render(<MarkdownText text="x" className="topic-premise-prose" />);
    expect(container.querySelector("section")?.className).toBe("markdown topic-premise-prose");
  });
});

describe("MarkdownText typesets mathematics with KaTeX", () => {
  it("renders inline math between single dollars and display math between double dollars", () => {
    const section = show("Energy $E = mc^2$ here.\n\n$$\n\\int_0^1 x\\,dx\n$$");
    const paragraph = section.querySelector("p");
    expect(paragraph?.querySelector(".katex")).not.toBeNull();
    expect(paragraph?.querySelector(".katex-display")).toBeNull();
    expect(section.querySelectorAll(".katex-display")).toHaveLength(1);
    expect(section.querySelector(".katex-error")).toBeNull();
    expect(section.querySelector("math annotation")?.textContent).toBe("E = mc^2");
  });

  it.each([
    { name: "\\href with a javascript: address", text: "$\\href{javascript:alert(1)}{x}$" },
    { name: "\\url", text: "$\\url{https://example.com}$" },
    { name: "\\includegraphics", text: "$\\includegraphics{https://example.com/x.png}$" },
    { name: "\\htmlData", text: "$\\htmlData{onclick=alert(1)}{x}$" },
    { name: "\\htmlStyle", text: "$\\htmlStyle{background:url(https://example.com/x)}{x}$" },
  ])("refuses commands that reach outside the formula: $name", ({ text }) => {
    const section = show(text);
    expect(activeElements(section)).toEqual([]);
    expect(attributesOf(section).filter((a) => /^(href|src|on\w+|data-onclick)=|url\(/i.test(a))).toEqual([]);
  });

  it("stops a macro that expands without end and shows the formula as an error", () => {
    const spy = vi.spyOn(katex, "renderToString");
    const section = show("before $\\def\\loop{\\loop\\loop}\\loop$ after");
    const error = section.querySelector(".katex-error");
    expect(error).not.toBeNull();
    expect(error?.textContent).toContain("\\def\\loop");
    expect(error?.getAttribute("title")).toMatch(/Too many expansions/);
    expect(section.textContent).toMatch(/^before .* after$/);
    // Each attempt ran under the expansion limit.
    for (const call of spy.mock.calls) expect(call[1]).toMatchObject({ maxExpand: 500, trust: false, maxSize: 20 });
  });

  it("clamps a huge box to the size limit", () => {
    const section = show("$\\rule{5000em}{5000em}$");
    const sizes = attributesOf(section)
      .filter((a) => a.startsWith("style="))
      .flatMap((style) => [...style.matchAll(/(-?[\d.]+)em/g)].map((m) => Math.abs(Number(m[1]))));
    expect(sizes.length).toBeGreaterThan(0);
    expect(Math.max(...sizes)).toBeLessThanOrEqual(20);
  });

  it("shows math KaTeX cannot parse as rehype-katex shows it", () => {
    const section = show("$\\frac{1}{$");
    expect(section.querySelector(".katex-error")?.textContent).toBe("\\frac{1}{");
  });
});

describe("MarkdownText renders again only for a new text", () => {
  it("skips typesetting when the parent re-renders with the same text", () => {
    const spy = vi.spyOn(katex, "renderToString");
    const { rerender, container } = render(<MarkdownText text="$a+b$" />);
    expect(spy).toHaveBeenCalledTimes(1);
    rerender(<MarkdownText text="$a+b$" />);
    expect(spy).toHaveBeenCalledTimes(1);
    rerender(<MarkdownText text="$a-b$" />);
    expect(spy).toHaveBeenCalledTimes(2);
    expect(container.querySelector("annotation")?.textContent).toBe("a-b");
  });

  it("shows a text it rendered before again without typesetting it again", () => {
    const spy = vi.spyOn(katex, "renderToString");
    const first = render(<MarkdownText text="back again: $x^3$" />);
    first.unmount();
    const second = render(<MarkdownText text="back again: $x^3$" />);
    expect(spy).toHaveBeenCalledTimes(1);
    expect(second.container.querySelector("annotation")?.textContent).toBe("x^3");
    expect(second.container.textContent).toContain("back again:");
  });

  it("forgets the oldest renderings beyond the kept number", () => {
    const spy = vi.spyOn(katex, "renderToString");
    render(<MarkdownText text="oldest: $y_0$" />);
    for (let index = 1; index <= 400; index += 1) render(<MarkdownText text={`filler ${index}`} />);
    cleanup();
    render(<MarkdownText text="oldest: $y_0$" />);
    expect(spy).toHaveBeenCalledTimes(2);
  });
});
