import { useLayoutEffect, useRef, type RefObject } from "react";

export interface FittedField {
  /** The text field. */
  field: RefObject<HTMLTextAreaElement | null>;
  /** Its unseen copy: a text field of the same classes, out of the flow. */
  twin: RefObject<HTMLTextAreaElement | null>;
}

/**
 * Fits a text field's height to its text, up to `max` pixels, before the
 * next frame is painted. The height is measured on the field's twin, never
 * on the field itself: a change of the field's height lays out all that
 * stands beside it, a whole timeline, so the field changes height only when
 * its text takes another line or one less, and a key that does not lays out
 * nothing but the twin.
 */
export function useFittedHeight(text: string, max: number, shown: boolean): FittedField {
  const field = useRef<HTMLTextAreaElement>(null);
  const twin = useRef<HTMLTextAreaElement>(null);
  useLayoutEffect(() => {
    if (!shown) return undefined;
    // Once a frame, however many keys came since the last: the frame lays
    // the text out anyway.
    const frame = requestAnimationFrame(() => {
      const element = field.current;
      const measure = twin.current;
      if (!element || !measure) return;
      measure.style.width = `${element.offsetWidth}px`;
      measure.value = text;
      const height = `${Math.min(measure.scrollHeight, max)}px`;
      // The twin keeps neither the width, which the window changes, nor a copy of the text.
      measure.style.width = "";
      measure.value = "";
      if (element.style.height !== height) element.style.height = height;
    });
    return () => cancelAnimationFrame(frame);
  }, [text, max, shown]);
  return { field, twin };
}
