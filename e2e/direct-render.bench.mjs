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
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
  agentConversationOf, agentMessage, findElementsByValue, historyRoute, loadDemo, routeOf, writeScenario,
} from "./direct-scenario.mjs";
import { artifacts, journey } from "./lib/harness.mjs";

const ROUNDS = Number(process.env.ROUNDS ?? 15);
const COUNT = 50;

function markdownText(i) {
  const lines = [
    `**Step ${i}** of the plan: check \`module-${i}\` and read the *release notes* before [the review](https://quendral.example/review/${i}).`,
    "",
    `- measure the queue at ${i * 10} items`,
    "- compare it with last week",
  ];
  if (i % 2 === 0) lines.push("", `The cost grows as $O(n \\log n)$ with $n = ${i * 10}$ and $\\alpha_{${i}} \\approx ${(i / 7).toFixed(2)}$.`);
  if (i % 10 === 0) lines.push("", `$$\\sum_{k=1}^{${i}} k = \\frac{${i}(${i}+1)}{2}$$`);
  return lines.join("\n");
}

function plainText(i) {
  const lines = [
    `Step ${i} of the plan: check module-${i} and read the release notes before the review.`,
    "",
    `Measure the queue at ${i * 10} items.`,
    "Compare it with last week.",
  ];
  if (i % 2 === 0) lines.push("", `The cost grows as O(n log n) with n = ${i * 10} and alpha ${i} about ${(i / 7).toFixed(2)}.`);
  if (i % 10 === 0) lines.push("", `The sum of 1 to ${i} is ${(i * (i + 1)) / 2}.`);
  return lines.join("\n");
}

const base = loadDemo();
const template = agentConversationOf(base);
const agent = { id: template.other_agent_id, name: template.other_display_name };
const rooms = [
  { id: `conv_${"d0".repeat(16)}`, title: "Benchmark: Markdown and math", text: markdownText },
  { id: `conv_${"e0".repeat(16)}`, title: "Benchmark: plain text", text: plainText },
];
const scenario = structuredClone(base);
const list = routeOf(scenario, "/v1/dm").answer.json;
list.items = [
  ...rooms.map((room) => ({ ...template, id: room.id, other_display_name: room.title, unread_count: 0, last_read_sequence: COUNT })),
  ...list.items,
];
for (const room of rooms) {
  const items = Array.from({ length: COUNT }, (_, index) => agentMessage(room.id, agent, index + 1, room.text(index + 1), index));
  scenario.routes.unshift(historyRoute(room.id, items));
}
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
    const first = {};
    for (const room of rooms) first[room.title] = await page.executeAsync(choose, [room.title, COUNT]);
    const times = Object.fromEntries(rooms.map((room) => [room.title, []]));
    for (let round = 0; round < ROUNDS; round += 1) {
      for (const room of round % 2 ? [...rooms].reverse() : rooms) {
        times[room.title].push(await page.executeAsync(choose, [room.title, COUNT]));
      }
    }
    const rendered = await page.execute("return document.querySelectorAll('ol.timeline .katex').length;");
    check(rendered === 0, "the plain conversation shows no formula");
    await page.executeAsync(choose, [rooms[0].title, COUNT]);
    const formulas = await page.execute("return document.querySelectorAll('ol.timeline .katex').length;");
    check(formulas > 0, `the Markdown conversation typesets its ${formulas} formulas`);
    const markdown = median(times[rooms[0].title]);
    const plain = median(times[rooms[1].title]);
    const lines = [
      `conversation of ${COUNT} messages, choose to last row painted, median of ${ROUNDS} (page's stored history):`,
      `  Markdown and math: ${markdown.toFixed(1)} ms (first open with the runtime read: ${first[rooms[0].title].toFixed(1)} ms)`,
      `  plain text:        ${plain.toFixed(1)} ms (first open with the runtime read: ${first[rooms[1].title].toFixed(1)} ms)`,
      `  ratio:             ${(markdown / plain).toFixed(2)}x (aim: at most 2x)`,
      `  all Markdown runs: ${times[rooms[0].title].map((value) => value.toFixed(0)).join(" ")}`,
      `  all plain runs:    ${times[rooms[1].title].map((value) => value.toFixed(0)).join(" ")}`,
    ];
    console.log(lines.join("\n"));
    mkdirSync(join(artifacts, "bench"), { recursive: true });
    writeFileSync(join(artifacts, "bench", "direct-render.txt"), `${lines.join("\n")}\n`);
  },
  { scenario: writeScenario(work, "bench", scenario), signedIn: true },
);
