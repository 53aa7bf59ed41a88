import type { MessageRendering } from "./MarkdownRenderer";

// Turning rendered trees into elements, KaTeX's style sheet and fonts, and
// the rendering worker (which carries Markdown and mathematics) are much of
// the page's weight, and no page needs them before it shows its first
// message text, so they load then, once.

/** A text's rendering, made a step at a time and shared by every place that shows it. */
export type Rendering = Pick<MessageRendering, "text" | "ready" | "failed" | "made" | "complete" | "ask" | "hurry" | "make" | "cost" | "view">;

export interface Renderer {
  /** The rendering of a text, new or kept. */
  renderingOf(text: string): Rendering;
  /** The text was rendered whole before and is kept: showing it again costs nothing. */
  isKept(text: string): boolean;
}

let loaded: Renderer | undefined;
let loading: Promise<Renderer> | undefined;

/** The renderer when it has loaded, else nothing. */
export function markdownRenderer(): Renderer | undefined {
  return loaded;
}

/** Loads the renderer (once) and resolves with it. */
export function loadMarkdownRenderer(): Promise<Renderer> {
  loading ??= import("./MarkdownRenderer").then(
    (module) => (loaded = { renderingOf: module.renderingOf, isKept: module.isKept }),
    (error: unknown) => {
      // A failed load may be tried again by the next text that needs it.
      loading = undefined;
      throw error;
    },
  );
  return loading;
}
