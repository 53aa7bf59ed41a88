import { memo, useEffect, useState } from "react";
import { loadMarkdownRenderer, markdownRenderer, type Renderer } from "./markdown/markdownRenderer";

export interface MarkdownTextProps {
  text: string;
  /** Further classes for the section, beside `markdown`. */
  className?: string;
}

/** The loaded renderer; until it is there, the text shows as it was written. */
function useRenderer(): Renderer | undefined {
  const [renderer, setRenderer] = useState(markdownRenderer);
  useEffect(() => {
    if (renderer) return;
    let current = true;
    loadMarkdownRenderer().then(
      (loaded) => {
        if (current) setRenderer(() => loaded);
      },
      () => {
        // The text stays as written; the next text to mount tries again.
      },
    );
    return () => {
      current = false;
    };
  }, [renderer]);
  return renderer;
}

function MarkdownBlock({ text, className }: MarkdownTextProps) {
  const render = useRenderer();
  return (
    <section className={className ? `markdown ${className}` : "markdown"}>
      {render ? render(text) : <p className="markdown-pending">{text}</p>}
    </section>
  );
}

/**
 * Message text rendered as Markdown with mathematics; the block renders
 * again only when its text (or class) changes.
 */
export const MarkdownText = memo(
  MarkdownBlock,
  (before, after) => before.text === after.text && before.className === after.className,
);
