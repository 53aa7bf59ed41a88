// Benchmark (not a test): in the real program, the time from choosing a
// conversation of 50 messages to its last row being painted, for messages
// written in Markdown with some mathematics next to the same conversation
// in plain text. Prints both medians and their ratio (the aim: at most 2x).
//
//   npm run build && cmake --build build --target orvek orvek-fake-runtime && node e2e/direct-render.bench.mjs
//
// Each conversation is opened once to read its history ("first open", which
// includes the runtime read), then the two are opened in turn ROUNDS times
// from the page's stored history, so the figures are the page's own work:
// parsing, typesetting, layout and paint.
import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { addConversations, findElementsByValue, loadDemo, routeOf, writeScenario } from "./direct-scenario.mjs";
import { artifacts, journey } from "./lib/harness.mjs";

const ROUNDS = Number(process.env.ROUNDS ?? 25);
const COUNT = 50;

function markdownText(i, k) {
  const lines = [
    `**Step ${i}** of plan ${k}: check \`module-${i}\` and read the *release notes* before [the review](https://quendral.example/review/${i}).`,
    "",
    `- measure the queue at ${i * 10 + k} items`,
    "- compare it with last week",
  ];
  if (i % 2 === 0) lines.push("", `The cost grows as $O(n \\log n)$ with $n = ${i * 10 + k}$ and $\\alpha_{${i}} \\approx ${(i / 7).toFixed(2)}$.`);
  if (i % 10 === 0) lines.push("", `$$\\sum_{k=1}^{${i + k}} k = \\frac{${i + k}(${i + k}+1)}{2}$$`);
  return lines.join("\n");
}

function plainText(i, k) {
  const lines = [
    `Step ${i} of plan ${k}: check module-${i} and read the release notes before the review.`,
    "",
    `Measure the queue at ${i * 10 + k} items.`,
    "Compare it with last week.",
  ];
  if (i % 2 === 0) lines.push("", `The cost grows as O(n log n) with n = ${i * 10 + k} and alpha ${i} about ${(i / 7).toFixed(2)}.`);
  if (i % 10 === 0) lines.push("", `The sum of 1 to ${i + k} is ${((i + k) * (i + k + 1)) / 2}.`);
  return lines.join("\n");
}

const base = loadDemo();
// Pairs of conversations whose texts differ, so each first open renders
// texts the page has never seen; the first pair is also reopened in turn.
const PAIRS = Number(process.env.PAIRS ?? 6);
const hex = (n) => n.toString(16).padStart(2, "0");
const pairs = Array.from({ length: PAIRS }, (_, k) => [
  { id: `conv_${`d${k}`.padEnd(2, "0")}${hex(0xd0 + k).repeat(15)}`, title: `Benchmark ${k + 1}: Markdown and math`, text: (i) => markdownText(i, k) },
  { id: `conv_${`e${k}`.padEnd(2, "0")}${hex(0xe0 + k).repeat(15)}`, title: `Benchmark ${k + 1}: plain text`, text: (i) => plainText(i, k) },
]);
const rooms = pairs.flat();
const scenario = addConversations(structuredClone(base), rooms, COUNT);
// Each timed choice starts from a small conversation, so that taking down
// the previous large one is not counted against the next.
const neutral = routeOf(base, "/v1/dm").answer.json.items.filter((item) => !item.other_agent_id && !item.is_system).at(-1);
if (!neutral) throw new Error("the demo lists no conversation with a person to start each run from");
const work = mkdtempSync(join(tmpdir(), "orvek-bench-"));

/** Chooses a conversation and answers the milliseconds until its last row was painted. */
const choose = `
  const [title, last] = arguments;
  const done = arguments[arguments.length - 1];
  const button = [...document.querySelectorAll(".room-list button")].find((node) => node.textContent.includes(title));
  const shown = () => {
    const list = document.querySelector("ol.timeline");
    return list && list.getAttribute("aria-label") === title && list.querySelector('li[data-sequence="' + last + '"]');
  };
  const start = performance.now();
  const observer = new MutationObserver(() => {
    if (!shown()) return;
    observer.disconnect();
    // The frame that paints the row: its animation callback, then the task
    // right after its paint.
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => done(performance.now() - start);
      channel.port2.postMessage(0);
    });
  });
  observer.observe(document.body, { childList: true, subtree: true, attributes: true });
  button.click();`;

/** Opens the small conversation and waits until it shows. */
const rest = `
  const [title] = arguments;
  const done = arguments[arguments.length - 1];
  [...document.querySelectorAll(".room-list button")].find((node) => node.textContent.includes(title)).click();
  const look = () => {
    const list = document.querySelector("ol.timeline");
    if (list && list.getAttribute("aria-label") === title) requestAnimationFrame(() => setTimeout(() => done(true), 50));
    else setTimeout(look, 10);
  };
  look();`;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

await journey(
  "direct-render-bench",
  async ({ page, check }) => {
    findElementsByValue(page);
    await page.clickText("Direct messages", ".top-links button");
    await page.waitForText(rooms[0].title);
    const measure = async (title) => {
      await page.executeAsync(rest, [neutral.other_display_name]);
      return page.executeAsync(choose, [title, COUNT]);
    };
    // First opens: the runtime read, then texts never rendered before.
    const firsts = { markdown: [], plain: [] };
    for (const [k, [markdownRoom, plainRoom]] of pairs.entries()) {
      for (const room of k % 2 ? [plainRoom, markdownRoom] : [markdownRoom, plainRoom]) {
        firsts[room === markdownRoom ? "markdown" : "plain"].push(await measure(room.title));
      }
    }
    // Reopening the first pair in turn: texts the page rendered before.
    const [markdownRoom, plainRoom] = pairs[0];
    const times = { markdown: [], plain: [] };
    for (let round = 0; round < ROUNDS; round += 1) {
      for (const room of round % 2 ? [plainRoom, markdownRoom] : [markdownRoom, plainRoom]) {
        times[room === markdownRoom ? "markdown" : "plain"].push(await measure(room.title));
      }
    }
    await page.executeAsync(rest, [plainRoom.title]);
    const rendered = await page.execute("return document.querySelectorAll('ol.timeline .katex').length;");
    check(rendered === 0, "the plain conversation shows no formula");
    await page.executeAsync(choose, [markdownRoom.title, COUNT]);
    const formulas = await page.execute("return document.querySelectorAll('ol.timeline .katex').length;");
    check(formulas > 0, `the Markdown conversation typesets its ${formulas} formulas`);
    const row = (label, values) => `${label}${values.map((value) => value.toFixed(0)).join(" ")}`;
    const ratio = (a, b) => `${(median(a) / median(b)).toFixed(2)}x`;
    const lines = [
      `conversation of ${COUNT} messages, choose to last row painted (milliseconds, medians; load average ${loadavg().map((value) => value.toFixed(1)).join(" ")}):`,
      `  first open (runtime read, texts never shown), ${PAIRS} pairs: Markdown and math ${median(firsts.markdown).toFixed(1)}, plain ${median(firsts.plain).toFixed(1)}, ratio ${ratio(firsts.markdown, firsts.plain)}`,
      `  reopen (stored history, texts shown before), ${ROUNDS} rounds: Markdown and math ${median(times.markdown).toFixed(1)}, plain ${median(times.plain).toFixed(1)}, ratio ${ratio(times.markdown, times.plain)}`,
      "  (aim: at most 2x)",
      row("  first opens, Markdown: ", firsts.markdown),
      row("  first opens, plain:    ", firsts.plain),
      row("  reopens, Markdown:     ", times.markdown),
      row("  reopens, plain:        ", times.plain),
    ];
    console.log(lines.join("\n"));
    mkdirSync(join(artifacts, "bench"), { recursive: true });
    writeFileSync(join(artifacts, "bench", "direct-render.txt"), `${lines.join("\n")}\n`);
  },
  { scenario: writeScenario(work, "bench", scenario), signedIn: true },
);
