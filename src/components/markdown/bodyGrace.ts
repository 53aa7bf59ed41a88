// A message body's text that waits for its rendering keeps its place
// unpainted for the body's first moments (the style sheet hides what waits
// inside a body marked `markdown-fresh`): the worker answers within them,
// so a message first shows rendered, not as written and then rendered.
// The grace counts from when the body came, not from when a part of it
// came to wait (a body far down a list that comes near, the parts of a
// text once the worker has answered), so text already shown as written
// never disappears; and what still waits after it shows as written, so a
// text the worker is slow over, or cannot finish, is never out of sight
// for longer. One timer serves every body: the fifty bodies of a page
// that opens cost one task and no render when their grace ends.
//
// (A style animation would need no script, but the web view starts one at
// the time of its last frame, which after a quiet while is long past: the
// grace would be over before it began.)

/** How long a body's waiting text stays unpainted after the body came. */
export const GRACE_MS = 300;

const FRESH = "markdown-fresh";

/** Graces that run, the oldest first. */
const running: Array<{ body: Element; until: number }> = [];
let timer: ReturnType<typeof setTimeout> | undefined;

function endGraces(): void {
  timer = undefined;
  // Bodies that came within a few milliseconds of each other end together.
  const now = performance.now() + 5;
  for (let oldest = running[0]; oldest !== undefined && oldest.until <= now; oldest = running[0]) {
    running.shift();
    oldest.body.classList.remove(FRESH);
  }
  const next = running[0];
  if (next !== undefined) timer = setTimeout(endGraces, next.until - performance.now());
}

/** Starts the grace of a body that has just come, before the page paints it. */
export function startGrace(body: Element): void {
  body.classList.add(FRESH);
  running.push({ body, until: performance.now() + GRACE_MS });
  timer ??= setTimeout(endGraces, GRACE_MS);
}
