// @vitest-environment jsdom
import { act, cleanup, render, waitFor } from "@testing-library/react";
import katex from "katex";
import { useRef } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { MarkdownText } from "./MarkdownText";
import { GRACE_MS } from "./markdown/bodyGrace";
import { renderToString } from "react-dom/server";
import { keptSize, MessageRendering, renderingOf } from "./markdown/MarkdownRenderer";
import { NearViewArea } from "./markdown/nearView";
import { InProcessWorker } from "./markdown/inProcessWorker";
import { answerRequest, renderMessage, type RenderRequest } from "./markdown/renderMessage";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

/** Waits until every text in `container` has rendered whole: no block and no formula waits. */
async function settled(container: HTMLElement): Promise<void> {
  await waitFor(() => expect(container.querySelector(".markdown-pending")).toBeNull(), { timeout: 30_000 });
}

async function show(text: string): Promise<HTMLElement> {
  const { container } = render(<MarkdownText text={text} />);
  await settled(container);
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
  ])("$name shows only its words", async ({ text, shown }) => {
    const section = await show(text);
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
  ])("raw HTML ($name) is neither shown nor rendered", async ({ text }) => {
    const section = await show(text);
    expect(section.textContent).not.toMatch(/[<>]/);
    expect(section.textContent).not.toMatch(/onerror|onclick|script|iframe|hidden/);
    expect(activeElements(section)).toEqual([]);
    expect(section.querySelector("b, div")).toBeNull();
    expect(attributesOf(section).filter((a) => /^on/i.test(a))).toEqual([]);
  });

  it("keeps the words around skipped HTML", async () => {
    expect((await show("a <b>bold</b> claim")).textContent).toBe("a bold claim");
  });

  it("renders plain Markdown without extensions", async () => {
    const section = await show("# Title\n\n*em* and **strong** and `code`\n\n- one\n- two\n\n> quoted\n\n~~not struck~~\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nhttps://example.com/bare");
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
    const classes = [...(container.querySelector("section")?.classList ?? [])];
    expect(classes.filter((name) => name !== "markdown-fresh")).toEqual(["markdown", "topic-premise-prose"]);
  });
});

describe("MarkdownText keeps the line breaks that were typed", () => {
  it.each([
    ["a single line break", "h1 topic message one\nsecond line", "<p>h1 topic message one<br>\nsecond line</p>"],
    ["line breaks of every kind", "one\r\ntwo\rthree", "<p>one<br>\ntwo<br>\nthree</p>"],
    ["a line break inside emphasis", "*emphasis\nacross lines*", "<p><em>emphasis<br>\nacross lines</em></p>"],
    ["a line break in a list item", "- one\n- two\n  continued", "<ul>\n<li>one</li>\n<li>two<br>\ncontinued</li>\n</ul>"],
    ["a line break in a quote", "> quoted\n> lines", "<blockquote>\n<p>quoted<br>\nlines</p>\n</blockquote>"],
    ["a hard break, which stays one break", "a  \nb", "<p>a<br>\nb</p>"],
    ["a blank line, which still parts paragraphs", "first paragraph\n\nsecond paragraph", "<p>first paragraph</p>\n<p>second paragraph</p>"],
    ["a fenced code block", "```\ncode line one\ncode line two\n```", "<pre><code>code line one\ncode line two\n</code></pre>"],
    ["an indented code block", "    indented code\n    second", "<pre><code>indented code\nsecond\n</code></pre>"],
    ["a list", "1. one\n2. two", "<ol>\n<li>one</li>\n<li>two</li>\n</ol>"],
    ["an underlined heading", "Title\n===", "<h1>Title</h1>"],
    ["a code span", "`code\nspan`", "<p><code>code span</code></p>"],
  ])("%s", async (_, text, html) => {
    expect((await show(text)).innerHTML).toBe(html);
  });

  it.each([
    ["a displayed formula", "$$\na + b\n= c\n$$", "a + b\n= c"],
    ["an inline formula", "inline $a +\nb$ formula", "a +\nb"],
  ])("leaves the lines of %s to KaTeX", async (_, text, source) => {
    const section = await show(text);
    expect(section.querySelector("br")).toBeNull();
    expect(section.querySelector("annotation")?.textContent).toBe(source);
  });
});

describe("MarkdownText typesets mathematics with KaTeX", () => {
  it("renders inline math between single dollars and display math between double dollars", async () => {
    const section = await show("Energy $E = mc^2$ here.\n\n$$\n\\int_0^1 x\\,dx\n$$");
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
  ])("refuses commands that reach outside the formula: $name", async ({ text }) => {
    const section = await show(text);
    expect(activeElements(section)).toEqual([]);
    expect(attributesOf(section).filter((a) => /^(href|src|on\w+|data-onclick)=|url\(/i.test(a))).toEqual([]);
  });

  it("stops a macro that expands without end and shows the formula as an error", async () => {
    const spy = vi.spyOn(katex, "renderToString");
    const section = await show("before $\\def\\loop{\\loop\\loop}\\loop$ after");
    const error = section.querySelector(".katex-error");
    expect(error).not.toBeNull();
    expect(error?.textContent).toContain("\\def\\loop");
    expect(error?.getAttribute("title")).toMatch(/Too many expansions/);
    expect(section.textContent).toMatch(/^before .* after$/);
    // Each attempt ran under the expansion limit.
    for (const call of spy.mock.calls) expect(call[1]).toMatchObject({ maxExpand: 500, trust: false, maxSize: 20 });
  });

  it("clamps a huge box to the size limit", async () => {
    const section = await show("$\\rule{5000em}{5000em}$");
    const sizes = attributesOf(section)
      .filter((a) => a.startsWith("style="))
      .flatMap((style) => [...style.matchAll(/(-?[\d.]+)em/g)].map((m) => Math.abs(Number(m[1]))));
    expect(sizes.length).toBeGreaterThan(0);
    expect(Math.max(...sizes)).toBeLessThanOrEqual(20);
  });

  it("shows math KaTeX cannot parse as rehype-katex shows it", async () => {
    const section = await show("$\\frac{1}{$");
    expect(section.querySelector(".katex-error")?.textContent).toBe("\\frac{1}{");
  });
});

describe("MarkdownText renders again only for a new text", () => {
  it("skips typesetting when the parent re-renders with the same text", async () => {
    const spy = vi.spyOn(katex, "renderToString");
    const { rerender, container } = render(<MarkdownText text="$a+b$" />);
    await settled(container);
    expect(spy).toHaveBeenCalledTimes(1);
    rerender(<MarkdownText text="$a+b$" />);
    expect(spy).toHaveBeenCalledTimes(1);
    rerender(<MarkdownText text="$a-b$" />);
    await settled(container);
    expect(spy).toHaveBeenCalledTimes(2);
    expect(container.querySelector("annotation")?.textContent).toBe("a-b");
  });

  it("shows a text it rendered before again without typesetting it again", async () => {
    const spy = vi.spyOn(katex, "renderToString");
    const first = render(<MarkdownText text="back again: $x^3$" />);
    await settled(first.container);
    first.unmount();
    const second = render(<MarkdownText text="back again: $x^3$" />);
    expect(spy).toHaveBeenCalledTimes(1);
    expect(second.container.querySelector("annotation")?.textContent).toBe("x^3");
    expect(second.container.textContent).toContain("back again:");
  });

  it("forgets the oldest renderings beyond the kept number", async () => {
    const spy = vi.spyOn(katex, "renderToString");
    await settled(render(<MarkdownText text="oldest: $y_0$" />).container);
    for (let index = 1; index <= 400; index += 1) render(<MarkdownText text={`filler ${index}`} />);
    cleanup();
    await settled(render(<MarkdownText text="oldest: $y_0$" />).container);
    expect(spy).toHaveBeenCalledTimes(2);
  });
});

/** The deepest nesting of elements inside `root`. */
function depthOf(root: Element): number {
  let deepest = 0;
  const pending: Array<[Element, number]> = [[root, 0]];
  for (let next = pending.pop(); next !== undefined; next = pending.pop()) {
    const [element, depth] = next;
    deepest = Math.max(deepest, depth);
    for (const child of element.children) pending.push([child, depth + 1]);
  }
  return deepest;
}

/** Every em length in the inline styles inside `root`. */
function emLengths(root: Element): number[] {
  return attributesOf(root as HTMLElement)
    .filter((a) => a.startsWith("style="))
    .flatMap((style) => [...style.matchAll(/(-?[\d.]+)em/g)].map((m) => Number(m[1])));
}

describe("MarkdownText bounds what a text can do to the page", () => {
  const wideWord = `# $\\text{${"W".repeat(200)}}$`;
  it.each([
    { name: "quote markers with blanks", text: `${"> ".repeat(3000)}x`, shows: "x" },
    { name: "nested emphasis runs", text: `${"*".repeat(4999)}x${"*".repeat(4999)}`, shows: "x" },
    { name: "list bullets on one line", text: `${"- ".repeat(3000)}x`, shows: "x" },
    { name: "a list nested forty deep, line after line", text: Array.from({ length: 40 }, (_, depth) => `${"  ".repeat(depth)}- level ${depth}`).join("\n"), shows: "level 39" },
    { name: "a formula far below its line", text: "before $\\rule[-5000em]{1em}{1em}$ after", shows: "after" },
    { name: "a formula raised far down", text: "before $\\raisebox{-5000em}{x}$ after", shows: "after" },
    { name: "a formula kerned far back", text: "before $\\kern-5000em x$ after", shows: "after" },
    { name: "a formula in a heading", text: wideWord, shows: "W" },
    { name: "macros expanding into a long formula", text: `$\\def\\a{${"x".repeat(40)}}\\def\\b{\\a\\a\\a\\a\\a\\a\\a\\a\\a\\a}\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b$`, shows: "\\def" },
    { name: "thousands of formulas", text: "$x_{1}^2$ ".repeat(3500), shows: "$x_{1}^2$" },
    { name: "a right-to-left override", text: "safe \u202Ereversed text", shows: "\u202Ereversed text" },
  ])("$name: the page stays and the box stays within bounds", async ({ text, shows }) => {
    const { container } = render(
      <div>
        <MarkdownText text={text} />
        <p id="next-message">next</p>
      </div>,
    );
    await settled(container);
    const section = container.querySelector("section.markdown");
    expect(section).not.toBeNull();
    expect(container.querySelector("#next-message")?.textContent).toBe("next");
    expect(section?.textContent).toContain(shows);
    expect(depthOf(section!)).toBeLessThanOrEqual(60);
    expect(Math.max(0, ...emLengths(section!).map(Math.abs))).toBeLessThanOrEqual(60);
    expect(section!.querySelectorAll(".katex").length).toBeLessThanOrEqual(100);
    expect(section!.querySelectorAll(":is(ul, ol, blockquote) ".repeat(20) + "*")).toHaveLength(0);
  });

  it("typesets the first hundred formulas of a message and shows the rest as written", async () => {
    const text = Array.from({ length: 120 }, (_, index) => `$x_{${index}}$`).join(" and ");
    const section = await show(text);
    const formulas = [...section.querySelectorAll(".katex annotation")].map((node) => node.textContent);
    expect(formulas).toEqual(Array.from({ length: 100 }, (_, index) => `x_{${index}}`));
    expect(section.textContent).toContain("and $x_{100}$ and $x_{101}$");
  });

  it("shows an out-of-bounds formula as its source, in place, and keeps the others", async () => {
    const section = await show("keep $a^2$ drop $\\rule[-5000em]{1em}{1em}$ end");
    expect([...section.querySelectorAll(".katex annotation")].map((node) => node.textContent)).toEqual(["a^2"]);
    expect(section.querySelector(".katex-source")?.textContent).toBe("$\\rule[-5000em]{1em}{1em}$");
    expect(section.textContent).toMatch(/^keep .* drop \$.*\$ end$/);
  });

  it("shows a message whose rendering fails as written, and the page stays", () => {
    vi.spyOn(MessageRendering.prototype, "view").mockImplementation(() => {
      throw new Error("broken");
    });
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { container } = render(
      <div>
        <MarkdownText text={"**bold** text"} />
        <p id="next-message">next</p>
      </div>,
    );
    expect(container.querySelector(".markdown-written")?.textContent).toBe("**bold** text");
    expect(container.querySelector("#next-message")).not.toBeNull();
  });
});

describe("MarkdownText far from the visible band", () => {
  it("shows the text as written until it comes near, then renders it", async () => {
    const watched: Array<(entries: Array<{ isIntersecting: boolean; target: Element }>) => void> = [];
    const targets: Element[] = [];
    vi.stubGlobal(
      "IntersectionObserver",
      class {
        constructor(callback: (entries: Array<{ isIntersecting: boolean; target: Element }>) => void) {
          watched.push(callback);
        }
        observe(target: Element) {
          targets.push(target);
        }
        unobserve() {}
        disconnect() {}
      },
    );
    const finish = vi.spyOn(MessageRendering.prototype, "finish");
    function Area() {
      const area = useRef<HTMLDivElement>(null);
      return (
        <div ref={area}>
          <NearViewArea area={area} opensAt="end">
            <MarkdownText text={"**far** below"} deferred />
          </NearViewArea>
        </div>
      );
    }
    const { container } = render(<Area />);
    expect(container.querySelector(".markdown-deferred")?.textContent).toBe("**far** below");
    await new Promise((resolve) => setTimeout(resolve, 50));
    // Far from the view, the worker is not even asked.
    expect(finish).not.toHaveBeenCalled();
    expect(container.querySelector("strong")).toBeNull();
    act(() => watched[0]?.([{ isIntersecting: true, target: targets[0]! }]));
    await settled(container);
    expect(container.querySelector("strong")?.textContent).toBe("far");
    expect(container.querySelector(".markdown-deferred, .markdown-pending")).toBeNull();
    vi.unstubAllGlobals();
  });

  it("shows a text rendered before at once, before the page paints", async () => {
    await settled(render(<MarkdownText text={"**seen** before"} />).container);
    cleanup();
    const { container } = render(<MarkdownText text={"**seen** before"} />);
    expect(container.querySelector("strong")?.textContent).toBe("seen");
    expect(container.querySelector(".markdown-pending")).toBeNull();
  });
});

/** Each step expected to take a second: turns before a paint take none, later turns one each. */
function oneStepATurn() {
  vi.spyOn(MessageRendering.prototype, "cost").mockReturnValue(1_000);
}

/** A text of `blocks` paragraphs, each with a formula and enough emphasis to be a part of its own. */
const longText = (name: string, blocks: number) =>
  Array.from({ length: blocks }, (_, index) => `${name} ${index}: $x_{${index}}$ ${"*word* ".repeat(1100)}`).join("\n\n");

describe("MarkdownText renders a step at a time, after rendering", () => {
  it("takes no step while rendering: a text rendered without effects shows as written", () => {
    const spy = vi.spyOn(katex, "renderToString");
    const html = renderToString(<MarkdownText text={"**bold** and $x^2$"} />);
    expect(html).toContain("markdown-pending");
    expect(html).toContain("**bold** and $x^2$");
    expect(spy).not.toHaveBeenCalled();
  });

  it("makes a long text a part at a time, its rest as written meanwhile; another place shows the parts made without asking the worker again", async () => {
    oneStepATurn();
    const spy = vi.spyOn(katex, "renderToString");
    const text = longText("shared", 4);
    const first = render(<MarkdownText text={text} />);
    await waitFor(() => expect(first.container.querySelectorAll(".katex").length).toBeGreaterThanOrEqual(1));
    const madeSoFar = first.container.querySelectorAll(".katex").length;
    expect(madeSoFar).toBeLessThan(4);
    const waiting = [...first.container.querySelectorAll(".markdown-pending")].map((part) => part.textContent);
    expect(waiting.length).toBe(4 - madeSoFar);
    expect(waiting.at(-1)).toContain(`shared 3: $x_{3}$`);
    const second = render(<MarkdownText text={text} />);
    await settled(first.container);
    await settled(second.container);
    expect(second.container.innerHTML).toBe(first.container.innerHTML);
    // The worker typeset each formula once, for both places.
    expect(spy).toHaveBeenCalledTimes(4);
  });

  it("asks the worker for the bodies of a list that opens at its end from that end", async () => {
    vi.stubGlobal(
      "IntersectionObserver",
      class {
        observe() {}
        unobserve() {}
        disconnect() {}
      },
    );
    // The worker is ready and idle when the bodies of the list join at once.
    await settled(render(<MarkdownText text="*before* the list" />).container);
    const order: string[] = [];
    const finish = MessageRendering.prototype.finish;
    vi.spyOn(MessageRendering.prototype, "finish").mockImplementation(function (this: MessageRendering, parts) {
      order.push(this.text);
      finish.call(this, parts);
    });
    function Timeline() {
      const area = useRef<HTMLOListElement>(null);
      return (
        <ol ref={area}>
          <NearViewArea area={area} opensAt="end">
            {["oldest *one*", "middle *one*", "newest *one*"].map((text) => (
              <li key={text}>
                <MarkdownText text={text} />
              </li>
            ))}
          </NearViewArea>
        </ol>
      );
    }
    const { container } = render(<Timeline />);
    await settled(container);
    expect(order).toEqual(["newest *one*", "middle *one*", "oldest *one*"]);
    vi.unstubAllGlobals();
  });

  it("asks the worker for bodies that come near together from the end their list opens at", async () => {
    // Every watched body is near, as the observer says after a layout, in one batch.
    const observers: Array<{ callback: (entries: Array<{ isIntersecting: boolean; target: Element }>) => void; targets: Element[] }> = [];
    vi.stubGlobal(
      "IntersectionObserver",
      class {
        private readonly watching: { callback: (entries: Array<{ isIntersecting: boolean; target: Element }>) => void; targets: Element[] };
        constructor(callback: (entries: Array<{ isIntersecting: boolean; target: Element }>) => void) {
          this.watching = { callback, targets: [] };
          observers.push(this.watching);
        }
        observe(target: Element) {
          this.watching.targets.push(target);
        }
        unobserve(target: Element) {
          this.watching.targets = this.watching.targets.filter((watched) => watched !== target);
        }
        disconnect() {}
      },
    );
    const layout = () =>
      act(() => {
        for (const { callback, targets } of observers) callback([...targets].reverse().map((target) => ({ isIntersecting: true, target })));
      });
    const order: string[] = [];
    const finish = MessageRendering.prototype.finish;
    vi.spyOn(MessageRendering.prototype, "finish").mockImplementation(function (this: MessageRendering, parts) {
      order.push(this.text);
      finish.call(this, parts);
    });
    function Timeline({ opensAt, texts }: { opensAt: "start" | "end"; texts: string[] }) {
      const area = useRef<HTMLOListElement>(null);
      return (
        <ol ref={area}>
          <NearViewArea area={area} opensAt={opensAt}>
            {texts.map((text) => (
              <li key={text}>
                <MarkdownText text={text} deferred />
              </li>
            ))}
          </NearViewArea>
        </ol>
      );
    }
    for (const [opensAt, texts, expected] of [
      ["start", ["top *a*", "middle *a*", "bottom *a*"], ["top *a*", "middle *a*", "bottom *a*"]],
      ["end", ["top *b*", "middle *b*", "bottom *b*"], ["bottom *b*", "middle *b*", "top *b*"]],
    ] as const) {
      order.length = 0;
      // The bodies come near, join the worker's queue, then are seen near
      // again: the observer lists them in any order.
      const { container } = render(<Timeline opensAt={opensAt} texts={[...texts]} />);
      layout();
      layout();
      await settled(container);
      expect(order, opensAt).toEqual(expected);
      cleanup();
      observers.length = 0;
    }
    vi.unstubAllGlobals();
  });
});

describe("the kept renderings", () => {
  it("keep no more element trees than their bound, however few their texts", () => {
    // Each text is short, and its tree is large: 3,000 headings.
    for (let index = 0; index < 40; index += 1) {
      const text = `${"# a\n".repeat(3000)}${index}`;
      const rendering = renderingOf(text);
      rendering.finish(renderMessage(text));
      rendering.make(Number.POSITIVE_INFINITY);
    }
    const kept = keptSize();
    expect(kept.texts).toBeLessThan(40);
    expect(kept.characters).toBeLessThan(1_000_000);
    expect(kept.nodes).toBeLessThanOrEqual(250_000);
  });
});

describe("MarkdownText under the worker's deadline", () => {
  it("shows a text whose parse outlasts the deadline as written, ends that worker, and renders the next text in a new one", async () => {
    // A parser that never finishes the text that says "outlasts".
    const started: InProcessWorker[] = [];
    vi.stubGlobal(
      "Worker",
      class extends InProcessWorker {
        constructor() {
          super((request: RenderRequest) => (request.text.includes("outlasts") ? undefined : answerRequest(request)));
          started.push(this);
        }
      },
    );
    // A page of its own: its worker queue starts afresh with the stand-in.
    vi.resetModules();
    const { MarkdownText: FreshText } = await import("./MarkdownText");
    const { container } = render(
      <div>
        <div id="slow">
          <FreshText text={"a **parse** that outlasts $x$"} />
        </div>
        <div id="next">
          <FreshText text={"the **next** message $y$"} />
        </div>
      </div>,
    );
    await waitFor(() => expect(container.querySelector("#slow .markdown-written")).not.toBeNull(), { timeout: 10_000 });
    expect(container.querySelector("#slow section")?.textContent).toBe("a **parse** that outlasts $x$");
    expect(container.querySelector("#slow strong, #slow .katex")).toBeNull();
    await settled(container);
    expect(container.querySelector("#next strong")?.textContent).toBe("next");
    expect(container.querySelector("#next .katex annotation")?.textContent).toBe("y");
    expect(started.map((worker) => worker.terminated)).toEqual([true, false]);
    vi.unstubAllGlobals();
  });
});

describe("MarkdownText in a body's first moments", () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  /** The bodies in `container` whose waiting text is not painted. */
  const fresh = (container: HTMLElement) => [...container.querySelectorAll("section.markdown-fresh")].map((body) => body.textContent);

  it("keeps what waits unpainted for its body's first moments, each body's from when it came, and never hides text shown as written again", async () => {
    // Graces that earlier tests started end first.
    await new Promise((resolve) => setTimeout(resolve, GRACE_MS + 20));
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance"] });
    // The worker never answers: every text waits as written.
    vi.spyOn(MessageRendering.prototype, "ask").mockReturnValue(() => undefined);
    const near: Array<() => void> = [];
    vi.stubGlobal(
      "IntersectionObserver",
      class {
        constructor(private readonly callback: (entries: Array<{ isIntersecting: boolean; target: Element }>) => void) {}
        observe(target: Element) {
          near.push(() => this.callback([{ isIntersecting: true, target }]));
        }
        unobserve() {}
        disconnect() {}
      },
    );
    function Bodies({ texts, far }: { texts: string[]; far: string }) {
      const area = useRef<HTMLDivElement>(null);
      return (
        <div ref={area}>
          {texts.map((text) => (
            <MarkdownText key={text} text={text} />
          ))}
          <NearViewArea area={area} opensAt="start">
            <MarkdownText text={far} deferred />
          </NearViewArea>
        </div>
      );
    }
    const { container, rerender } = render(<Bodies texts={["one *a*", "two *b*"]} far="far *c*" />);
    // Unpainted from the first paint on.
    expect(fresh(container)).toEqual(["one *a*", "two *b*", "far *c*"]);
    await act(() => vi.advanceTimersByTimeAsync(GRACE_MS - 10));
    rerender(<Bodies texts={["one *a*", "two *b*", "three *d*"]} far="far *c*" />);
    expect(fresh(container)).toEqual(["one *a*", "two *b*", "three *d*", "far *c*"]);
    await act(() => vi.advanceTimersByTimeAsync(10));
    expect(fresh(container)).toEqual(["three *d*"]);
    // The far body comes near once its text has shown as written: it stays painted.
    for (const call of near.splice(0)) act(call);
    expect(container.querySelector(".markdown-deferred")).toBeNull();
    expect(container.querySelectorAll(".markdown-pending")).toHaveLength(4);
    expect(fresh(container)).toEqual(["three *d*"]);
    await act(() => vi.advanceTimersByTimeAsync(GRACE_MS - 10));
    expect(fresh(container)).toEqual([]);
  });
});
