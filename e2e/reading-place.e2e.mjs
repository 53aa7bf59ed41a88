// The message being read stays where it is while the one above it renders,
// through the real program over the fake runtime. A direct conversation of
// 50 agent reports (headings, lists, code, quotes), scrolled to 40 % of its
// length, is left to settle; then the top of a rendered message is brought
// to 150 px below the top of the view with the message above it not yet
// rendered, in one move, as a drag of the scroll bar does. The message above
// renders and changes height; the top of the one being read must not move.
// Once with reports of 5,000 characters, once with 40,000, at the window's
// default size and at its smallest. Before that, the first report, waiting
// far above the view, is guessed near the height it renders at.
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { addConversations, findElementsByValue, loadDemo, writeScenario } from "./direct-scenario.mjs";
import { markdownText } from "./heavy-texts.mjs";
import { runJourney } from "./lib/harness.mjs";

const COUNT = 50;

/** A report of at most `length` characters, ended at a blank line so that its last block is whole. */
function report(i, length) {
  const text = markdownText(i).slice(0, length);
  return text.slice(0, text.lastIndexOf("\n\n"));
}

const cases = [5_000, 40_000].map((length, k) => ({
  length,
  id: `conv_${String(k + 5).repeat(32)}`,
  title: `Reports of ${length.toLocaleString("en")} characters`,
}));
const scenario = addConversations(
  loadDemo(),
  cases.map((item) => ({ id: item.id, title: item.title, text: (i) => report(i, item.length) })),
  COUNT,
);

/** Resolves once the timeline's height and scroll position have not changed for a second. */
const settled = `
  const done = arguments[arguments.length - 1];
  const area = document.querySelector("ol.timeline");
  let last = "";
  let since = performance.now();
  const look = () => {
    const now = [area.scrollHeight, area.scrollTop].join();
    if (now !== last) [last, since] = [now, performance.now()];
    if (performance.now() - since >= 1000) return done(true);
    setTimeout(look, 50);
  };
  look();`;

/**
 * Brings the top of the rendered message nearest the view whose message
 * above is not rendered yet to `offset` px below the top of the view, in one
 * scroll, then watches that message's top in every frame as it is painted
 * (after the page's own size observers) for `HOLD_MS`: the largest distance
 * it moves, and how the height of the message above changed.
 */
const HOLD_MS = 3000;
const bringAndWatch = `
  const [offset] = arguments;
  const done = arguments[arguments.length - 1];
  const area = document.querySelector("ol.timeline");
  const bandTop = () => area.getBoundingClientRect().top + area.clientTop;
  const rows = [...area.querySelectorAll("li.message-row")];
  const waiting = (row) => row.querySelector(".markdown-deferred") !== null;
  const candidates = rows.filter((row, index) => index > 0 && !waiting(row) && waiting(rows[index - 1]));
  const distance = (row) => Math.abs(row.getBoundingClientRect().top - bandTop());
  const read = candidates.sort((a, b) => distance(a) - distance(b))[0];
  if (read === undefined) return done({ error: "no rendered message below one that waits" });
  const above = read.previousElementSibling;
  const guessed = above.getBoundingClientRect().height;
  area.scrollTop += read.getBoundingClientRect().top - bandTop() - offset;
  const marker = document.createElement("div");
  marker.style.cssText = "position: fixed; left: 0; top: 0; height: 1px; width: 1px; opacity: 0; pointer-events: none";
  document.body.append(marker);
  const start = read.getBoundingClientRect().top - bandTop();
  let drift = 0;
  const painted = new ResizeObserver(() => {
    drift = Math.max(drift, Math.abs(read.getBoundingClientRect().top - bandTop() - start));
  });
  painted.observe(marker);
  const began = performance.now();
  const frame = () => {
    marker.style.width = marker.style.width === "1px" ? "2px" : "1px";
    if (performance.now() - began < ${HOLD_MS}) return requestAnimationFrame(frame);
    painted.disconnect();
    marker.remove();
    done({
      start: Math.round(start),
      drift: Math.round(drift),
      above: { guessed: Math.round(guessed), rendered: Math.round(above.getBoundingClientRect().height), waits: waiting(above) },
    });
  };
  requestAnimationFrame(frame);`;

/**
 * The first message's height while it waits far above the view, the
 * conversation having opened at its end, and its height once it is brought
 * into view and rendered.
 */
const guessAndRender = `
  const done = arguments[arguments.length - 1];
  const first = document.querySelector("ol.timeline li.message-row");
  if (first.querySelector(".markdown-deferred") === null) return done({ error: "the first message is rendered already" });
  const guessed = first.getBoundingClientRect().height;
  first.scrollIntoView({ block: "start" });
  const look = () => {
    if (first.querySelector(".markdown-deferred, .markdown-pending") !== null) return setTimeout(look, 50);
    done({ guessed: Math.round(guessed), rendered: Math.round(first.getBoundingClientRect().height) });
  };
  look();`;

/** How far the guessed height of a message not rendered yet may be from its rendered height. */
const GUESS_SPREAD = 0.1;

const work = mkdtempSync(join(tmpdir(), "orvek-reading-place-"));
const scenarioFile = writeScenario(work, "reading-place", scenario);
let failed = 0;
for (const size of [[1040, 700], [680, 500]]) {
  const label = size.join(" x ");
  const run = await runJourney(
    `reading-place-${size.join("x")}`,
    async ({ page, check }) => {
      findElementsByValue(page);
      await page.session("POST", "/timeouts", { script: 120_000 });
      for (const item of cases) {
        await page.clickText("Direct messages", ".top-links button");
        // A narrow window shows the open conversation alone, with its way back to the list.
        if (await page.execute("return document.querySelector('.conversation-back')?.getClientRects().length > 0;")) await page.click(".conversation-back");
        await page.clickText(item.title, ".room-list button");
        await page.waitFor(
          "return document.querySelector('ol.timeline')?.getAttribute('aria-label') === arguments[0] && document.querySelectorAll('ol.timeline li.message-row').length === arguments[1];",
          `the conversation "${item.title}"`,
          60_000,
          [item.title, COUNT],
        );
        await page.executeAsync(settled);
        const first = await page.executeAsync(guessAndRender);
        const spread = first.guessed / first.rendered - 1;
        check(Math.abs(spread) <= GUESS_SPREAD, `${label}, ${item.title}: a message far from view is guessed near its rendered height (${JSON.stringify(first)})`);
        await page.execute("const area = document.querySelector('ol.timeline'); area.scrollTop = 0.4 * (area.scrollHeight - area.clientHeight);");
        await page.executeAsync(settled);
        const watched = await page.executeAsync(bringAndWatch, [150]);
        check(watched.error === undefined && watched.above.guessed !== watched.above.rendered, `${label}, ${item.title}: the message above the one being read renders (${JSON.stringify(watched)})`);
        check(watched.drift <= 1, `${label}, ${item.title}: the message being read stays in place meanwhile (moved ${watched.drift} px)`);
        await page.screenshot(`reports-${item.length}`);
      }
    },
    { scenario: scenarioFile, signedIn: true, size },
  );
  failed += run.failed;
  console.log(`reading-place at ${label}: ${run.passed} passed, ${run.failed} failed`);
}
process.exit(failed === 0 ? 0 : 1);
