import { Component, memo, startTransition, useContext, useEffect, useReducer, useRef, useState, type ReactNode } from "react";
import { loadMarkdownRenderer, markdownRenderer, type Renderer } from "./markdown/markdownRenderer";
import { NearViewContext } from "./markdown/nearView";
import { WrittenText } from "./markdown/WrittenText";

export interface MarkdownTextProps {
  text: string;
  /** Further classes for the section, beside `markdown`. */
  className?: string;
  /**
   * Inside a list that renders only what is near its visible band
   * (`NearViewArea`): show the text as written until it comes near.
   */
  deferred?: boolean;
}

/** The loaded renderer; until it is there, the text shows as it was written. */
function useRenderer(): Renderer | undefined {
  const [renderer, setRenderer] = useState(markdownRenderer);
  useEffect(() => {
    if (renderer) return;
    let current = true;
    loadMarkdownRenderer().then(
      (loaded) => {
        if (current) setRenderer(loaded);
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

interface GuardProps {
  text: string;
  children: ReactNode;
}

/**
 * Whatever goes wrong while one message renders stays in that message: it
 * shows its text as written, and the rest of the page stays.
 */
class RenderGuard extends Component<GuardProps, { failed: boolean }> {
  override state = { failed: false };

  static getDerivedStateFromError(): { failed: boolean } {
    return { failed: true };
  }

  override render(): ReactNode {
    return this.state.failed ? <WrittenText text={this.props.text} /> : this.props.children;
  }
}

/** How long the first turn of a rendering may take: most texts render whole in it. */
const FIRST_TURN_MS = 50;
/** How long each later turn may take, so that the page can paint and answer in between. */
const TURN_MS = 30;

function Rendered({ text, renderer }: { text: string; renderer: Renderer }) {
  const rendering = renderer.renderingOf(text);
  rendering.begin(FIRST_TURN_MS);
  const [, redraw] = useReducer((turns: number) => turns + 1, 0);
  useEffect(() => {
    if (rendering.done) return undefined;
    let timer = setTimeout(function turn() {
      rendering.advance(TURN_MS);
      redraw();
      if (!rendering.done) timer = setTimeout(turn, 0);
    }, 0);
    return () => clearTimeout(timer);
  }, [rendering]);
  return rendering.element();
}

function MarkdownBlock({ text, className, deferred = false }: MarkdownTextProps) {
  const renderer = useRenderer();
  const nearView = useContext(NearViewContext);
  const section = useRef<HTMLElement>(null);
  // Once shown, a body stays rendered.
  const [near, setNear] = useState(!deferred);
  if (!deferred && !near) setNear(true);
  const waiting = deferred && nearView !== undefined && !near && renderer?.isKept(text) !== true;

  useEffect(() => {
    const element = section.current;
    if (!waiting || nearView === undefined || element === null) return undefined;
    // Several bodies may come near at once; each renders on its own, so
    // the page can paint and answer in between.
    return nearView.watch(element, () => startTransition(() => setNear(true)));
  }, [waiting, nearView]);

  let body: ReactNode;
  if (waiting) body = <WrittenText text={text} className="markdown-deferred" skipLayout />;
  else if (renderer) {
    body = (
      <RenderGuard key={text} text={text}>
        <Rendered text={text} renderer={renderer} />
      </RenderGuard>
    );
  } else body = <p className="markdown-pending">{text}</p>;
  return (
    <section ref={section} className={className ? `markdown ${className}` : "markdown"}>
      {body}
    </section>
  );
}

/**
 * Message text rendered as Markdown with mathematics; the block renders
 * again only when its text (or class, or whether it waits to come near)
 * changes.
 */
export const MarkdownText = memo(
  MarkdownBlock,
  (before, after) => before.text === after.text && before.className === after.className && before.deferred === after.deferred,
);
