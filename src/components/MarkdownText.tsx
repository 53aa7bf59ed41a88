import { Component, memo, startTransition, useContext, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode, type RefObject } from "react";
import { loadMarkdownRenderer, markdownRenderer, type Renderer } from "./markdown/markdownRenderer";
import { startGrace } from "./markdown/bodyGrace";
import { NearViewContext, type NearView } from "./markdown/nearView";
import { pageRenderQueue } from "./markdown/renderQueue";
import { pageTurns } from "./markdown/renderTurns";
import { ShownSteps } from "./markdown/shownSteps";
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

interface RenderedProps {
  text: string;
  renderer: Renderer;
  nearView: NearView | undefined;
  section: RefObject<HTMLElement | null>;
}

/**
 * One place's rendering of a text: it shows the steps it has taken. Once
 * the worker has answered, its steps join the page's turns, never while
 * rendering; a rendering that was ready before takes its first turn from
 * a layout effect, before the page paints.
 */
function Rendered({ text, renderer, nearView, section }: RenderedProps) {
  const [steps] = useState(() => new ShownSteps(renderer.renderingOf(text)));
  // What the place shows: a new record each time its steps show.
  const [shown, setShown] = useState({ steps: steps.shown, failed: steps.failed });

  useLayoutEffect(() => {
    if (steps.done) return undefined;
    const rendering = steps.rendering;
    steps.listen((count, failed) => setShown({ steps: count, failed }));
    let leaveTurns: (() => void) | undefined;
    let stopAsking: (() => void) | undefined;
    if (rendering.ready) {
      leaveTurns = pageTurns.add(steps, nearView?.order);
      // A list takes the first turn once all its bodies have joined.
      if (nearView === undefined) pageTurns.turnNow();
      else nearView.turnSoon();
    } else {
      // Once the worker answers, its parts are shown in the page's later
      // turns, each of which commits what it made in its own task.
      stopAsking = rendering.ask(() => {
        leaveTurns = pageTurns.add(steps, nearView?.order);
      }, nearView?.order);
    }
    const element = section.current;
    const hurry = () => {
      rendering.hurry();
      pageTurns.hurry(steps);
    };
    const stopWatching = nearView !== undefined && element !== null ? nearView.watch(element, hurry) : undefined;
    return () => {
      stopAsking?.();
      leaveTurns?.();
      stopWatching?.();
      steps.listen(undefined);
    };
  }, [steps, nearView, section]);

  const rendering = steps.rendering;
  // Shown again whenever the steps show: the worker's answer may change
  // what the same number of steps shows (a text with nothing to make).
  const view = useMemo(() => rendering.view(shown.steps), [rendering, shown]);
  return shown.failed ? <WrittenText text={text} /> : view;
}

/**
 * Gets message text ready ahead of the first body, for a page that shows
 * conversations: loads the renderer and starts its worker, which is ended
 * after a while with nothing to do.
 */
export function prepareMessageText(): void {
  pageRenderQueue.warm();
  // A failed load is tried again by the first text that needs it.
  loadMarkdownRenderer().catch(() => undefined);
}

function MarkdownBlock({ text, className, deferred = false }: MarkdownTextProps) {
  const renderer = useRenderer();
  const nearView = useContext(NearViewContext);
  const section = useRef<HTMLElement>(null);
  // A deferred body renders once it has come near, or at once when its
  // rendering is kept whole.
  const [cameNear, setCameNear] = useState(false);
  const kept = renderer?.isKept(text) === true;
  const waiting = deferred && nearView !== undefined && !cameNear && !kept;

  // A text that will need the worker starts it now, while the renderer
  // loads or the body waits to come near, not once the body asks for it;
  // and what of it waits is not painted in the body's first moments.
  useEffect(() => {
    if (!kept) pageRenderQueue.warm();
  }, [kept]);
  const keptAtFirst = useRef(kept);
  useLayoutEffect(() => {
    if (!keptAtFirst.current && section.current !== null) startGrace(section.current);
  }, []);

  useEffect(() => {
    const element = section.current;
    if (!waiting || nearView === undefined || element === null) return undefined;
    // Several bodies may come near at once; each renders on its own, so
    // the page can paint and answer in between.
    return nearView.watch(element, () => startTransition(() => setCameNear(true)));
  }, [waiting, nearView]);

  let body: ReactNode;
  if (waiting) body = <WrittenText text={text} className="markdown-deferred" skipLayout />;
  else if (renderer) {
    body = (
      <RenderGuard key={text} text={text}>
        <Rendered text={text} renderer={renderer} nearView={nearView} section={section} />
      </RenderGuard>
    );
  } else body = <WrittenText text={text} className="markdown-pending" />;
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
