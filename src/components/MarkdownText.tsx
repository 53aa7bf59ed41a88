import { memo, type ReactNode } from "react";
import Markdown, { type Components } from "react-markdown";
import rehypeKatex from "rehype-katex";
import remarkMath from "remark-math";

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

export interface MarkdownTextProps {
  text: string;
  /** Further classes for the section, beside `markdown`. */
  className?: string;
}

function MarkdownBlock({ text, className }: MarkdownTextProps) {
  return (
    <section className={className ? `markdown ${className}` : "markdown"}>
      <Markdown
        skipHtml
        urlTransform={noUrl}
        remarkPlugins={remarkPlugins}
        rehypePlugins={rehypePlugins}
        components={components}
      >
        {text}
      </Markdown>
    </section>
  );
}

/**
 * Message text rendered as Markdown with mathematics. Parsing and typesetting
 * are the costly part of a timeline, so the block renders again only when
 * its text (or class) changes.
 */
export const MarkdownText = memo(
  MarkdownBlock,
  (before, after) => before.text === after.text && before.className === after.className,
);
