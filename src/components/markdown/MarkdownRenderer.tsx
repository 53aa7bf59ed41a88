import type { ReactNode } from "react";
import Markdown, { type Components } from "react-markdown";
import rehypeKatex from "rehype-katex";
import remarkMath from "remark-math";
import "./katex.css";

// Message text comes from other people and from agents, so it is rendered as
// inert text: raw HTML is dropped, nothing is loaded, nothing can be clicked.
// Mathematics goes through KaTeX with its commands that reach outside the
// formula (links, pictures, HTML attributes) refused, and with limits on how
// far macros may expand and how large a box may grow, so a hostile formula
// cannot hang the page or cover it.
const katexOptions = { trust: false, maxExpand: 500, maxSize: 20 } as const;

const remarkPlugins = [remarkMath];
const rehypePlugins: NonNullable<Parameters<typeof Markdown>[0]["rehypePlugins"]> = [[rehypeKatex, katexOptions]];

/** No address survives: a link or picture has nowhere to go or to load from. */
function noUrl(): string {
  return "";
}

const components: Components = {
  // A link is only its words.
  a: ({ children }): ReactNode => children,
  // A picture is only its alternative text.
  img: ({ alt }): ReactNode => alt ?? null,
};

const options = { skipHtml: true, urlTransform: noUrl, remarkPlugins, rehypePlugins, components } as const;

/** How many rendered texts are kept for the next time they are shown. */
const KEPT_TEXTS = 400;
const rendered = new Map<string, ReactNode>();

/**
 * The rendering of a text. Parsing and typesetting are the costly part of
 * a timeline, and going back to a conversation shows the same texts again,
 * so the latest renderings are kept (the result is an immutable element
 * tree, safe to show again).
 */
export function renderMarkdown(text: string): ReactNode {
  const kept = rendered.get(text);
  if (kept !== undefined) {
    rendered.delete(text);
    rendered.set(text, kept);
    return kept;
  }
  const element = Markdown({ ...options, children: text });
  rendered.set(text, element);
  if (rendered.size > KEPT_TEXTS) rendered.delete(rendered.keys().next().value as string);
  return element;
}
