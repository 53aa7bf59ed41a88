import { useEffect, useRef } from "react";
import { revealInDialog } from "../../ui";

/**
 * A reference for the element that shows `content`: each time the content
 * changes to something, the element is scrolled into the dialog's view,
 * clear of its header.
 */
export function useRevealed<T extends HTMLElement>(content: string | undefined) {
  const element = useRef<T>(null);
  useEffect(() => {
    if (content !== undefined && content !== "" && element.current !== null) revealInDialog(element.current);
  }, [content]);
  return element;
}
