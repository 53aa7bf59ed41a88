/**
 * Keeps the web view's caches of resolved styles from growing with every
 * place the person opens.
 *
 * WebKit keeps the styles it resolves in caches keyed, among other things, by
 * the custom properties an element inherits. The kit writes custom properties
 * into the style attribute of many elements it mounts, so each new one gives
 * the elements below it a key never seen before: their entries outlive them,
 * and a window where the person goes from place to place all day grows
 * without end. The cache that form controls' inner parts share is not emptied
 * by a change of style sheets, but every one of these caches is emptied when
 * the document's font faces change. So, once elements have been removed, a
 * face that nothing uses is added and deleted again at most once per period.
 * That costs one recalculation of the page's styles and layout (tens of
 * milliseconds on a large page) and changes nothing shown. It waits until the
 * person has stopped typing for a moment, and a window where nothing is
 * removed (the person only types or reads) pays nothing.
 *
 * Returns the function that stops it.
 */
export function keepResolvedStylesBounded(
  doc: Document = document,
  periodMs = 30_000,
  typingPauseMs = 2_000,
): () => void {
  const view = doc.defaultView;
  const fonts = (doc as Partial<Pick<Document, "fonts">>).fonts;
  if (!view || !fonts || typeof view.FontFace !== "function") return () => {};

  let removed = false;
  const observer = new view.MutationObserver((records) => {
    removed ||= records.some((record) => record.removedNodes.length > 0);
  });
  observer.observe(doc.documentElement, { childList: true, subtree: true });

  let lastKey = -Infinity;
  const noteKey = () => {
    lastKey = view.performance.now();
  };
  doc.addEventListener("keydown", noteKey, true);

  let retry: number | undefined;
  const release = () => {
    view.clearTimeout(retry);
    retry = undefined;
    if (!removed) return;
    const sinceKey = view.performance.now() - lastKey;
    if (sinceKey < typingPauseMs) {
      retry = view.setTimeout(release, typingPauseMs - sinceKey);
      return;
    }
    removed = false;
    const face = new view.FontFace(unusedFamily, `local("${unusedFamily}")`);
    fonts.add(face);
    fonts.delete(face);
  };
  const timer = view.setInterval(release, periodMs);

  return () => {
    view.clearInterval(timer);
    view.clearTimeout(retry);
    doc.removeEventListener("keydown", noteKey, true);
    observer.disconnect();
  };
}

/** A family no rule names, so the face is never loaded or drawn with. */
const unusedFamily = "orvek-style-cache-release";
