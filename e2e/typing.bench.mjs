// Benchmark (not a test): what each typed key costs the page's script, in
// the real program over the fake runtime.
//
//   make native-display && node e2e/typing.bench.mjs
//   KEYS=120 ROUNDS=5 node e2e/typing.bench.mjs
//
// A topic of 50 messages ("Numerical methods notebook": Markdown with
// formulas, code and lists) and a direct conversation of 50 ordinary
// messages are each opened and left to render; then ROUNDS (default 3)
// times KEYS (default 60) letters are typed into the composer, one key at a
// time, PAUSE_MS (default 80) apart, as WebDriver key actions, which reach
// the page as a person's keys do. For each key, the page measures the script
// it costs: the time its events spend with the page's handlers, the render
// of the change and its effects included (see `watchKeys`). Printed for each
// room: the median, the mean, the 90th percentile and the largest, in
// milliseconds (the page's clock counts whole milliseconds), with the
// machine's load. The aim: a median of at most 3 ms.
import { mkdtempSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { addConversations, findElementsByValue, writeScenario } from "./direct-scenario.mjs";
import { prose } from "./heavy-texts.mjs";
import { markdownTopic, topicsScenario } from "./scenarios/topics.mjs";
import { ensureDisplay, runJourney } from "./lib/harness.mjs";

const KEYS = Number(process.env.KEYS ?? 60);
const ROUNDS = Number(process.env.ROUNDS ?? 3);
const PAUSE_MS = Number(process.env.PAUSE_MS ?? 80);
const COUNT = 50;

/** Messages as people and agents write them: a few sentences, now and then a list, a link or some code. */
function ordinaryText(i) {
  const variants = [
    prose(i, 14),
    `${prose(i, 20)} See **the notes** and \`step_${i}\`.`,
    `${prose(i, 8)}\n\n- ${prose(i + 1, 5)}\n- ${prose(i + 2, 6)}`,
    `Quick one: ${prose(i, 6)}`,
    `${prose(i, 25)}\n\n${prose(i + 3, 18)} https://quendral.example/r/${i}`,
  ];
  return variants[i % variants.length];
}

const direct = { id: `conv_${"7d".repeat(16)}`, title: "Ordinary conversation", text: ordinaryText };
const scenario = addConversations(topicsScenario(), [direct], COUNT);

const rooms = [
  {
    name: "topic",
    open: async (page) => {
      await page.clickText("Topics", ".top-links button");
      await page.clickText(markdownTopic.title, ".topic-item");
    },
    rows: ".topic-entry",
    editor: "textarea.topic-composer-input",
  },
  {
    name: "direct conversation",
    open: async (page) => {
      await page.clickText("Direct messages", ".top-links button");
      await page.clickText(direct.title, ".room-list button");
    },
    rows: "ol.timeline li.message-row",
    editor: ".composer textarea",
  },
];

/**
 * Records, for every key from now on, the script it costs: the time each
 * event of the key (keydown, keypress, beforeinput, input, keyup, and the
 * selection change) spends with the page's handlers, from reaching the
 * window or the document, before any handler of the page, until it has
 * passed the last. Rendering the change and running its effects happen
 * within the input event's handlers. Each key's figure is complete when the
 * next key comes.
 */
const watchKeys = `
  window.__keys = [];
  if (window.__keyWatch) return;
  window.__keyWatch = true;
  const began = new Map();
  const watch = (target, type) => {
    target.addEventListener(type, (event) => {
      if (type === "keydown") window.__keys.push(0);
      began.set(event, performance.now());
    }, { capture: true });
    target.addEventListener(type, (event) => {
      const start = began.get(event);
      began.delete(event);
      if (start !== undefined && window.__keys.length > 0) window.__keys[window.__keys.length - 1] += performance.now() - start;
    });
  };
  for (const type of ["keydown", "keypress", "beforeinput", "input", "keyup"]) watch(window, type);
  watch(document, "selectionchange");`;

/** Waits until the rows have rendered and nothing has changed size for a second. */
const settled = `
  const [rowsCss] = arguments;
  const done = arguments[arguments.length - 1];
  let last = "";
  let since = performance.now();
  const look = () => {
    const rows = document.querySelectorAll(rowsCss);
    const now = [rows.length, document.body.scrollHeight, ...[...document.querySelectorAll(".timeline, .topic-scroll")].map((area) => area.scrollHeight)].join();
    if (now !== last || document.querySelector(".markdown-pending") !== null) [last, since] = [now, performance.now()];
    if (rows.length > 0 && performance.now() - since >= 1000) return done(rows.length);
    setTimeout(look, 50);
  };
  look();`;

function typed(count, round) {
  const letters = "abcdefghijklmnopqrstuvwxyz ";
  const actions = [];
  for (let k = 0; k < count; k += 1) {
    const value = letters[(k * 7 + round) % letters.length];
    actions.push({ type: "keyDown", value }, { type: "keyUp", value }, { type: "pause", duration: PAUSE_MS });
  }
  return actions;
}

const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};
const ms = (value) => value.toFixed(1);

ensureDisplay(process.argv[1]);
const work = mkdtempSync(join(tmpdir(), "orvek-typing-"));
const results = [];
const { failed } = await runJourney(
  "typing-bench",
  async ({ page, check }) => {
    findElementsByValue(page);
    await page.session("POST", "/timeouts", { script: 120_000 });
    for (const room of rooms) {
      await room.open(page);
      const shown = await page.executeAsync(settled, [room.rows]);
      check(shown === COUNT, `${room.name}: ${shown} messages shown`);
      const editor = await page.find(room.editor);
      await page.session("POST", `/element/${editor}/click`, {});
      const costs = [];
      for (let round = 0; round < ROUNDS; round += 1) {
        await page.execute(watchKeys);
        await page.session("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions: typed(KEYS, round) }] });
        await page.session("DELETE", "/actions");
        await page.waitFor("return window.__keys.length >= arguments[0];", "every key measured", 10_000, [KEYS]);
        await page.executeAsync("setTimeout(arguments[arguments.length - 1], 500);");
        costs.push(...(await page.execute("return window.__keys;")));
      }
      const length = await page.execute("return document.querySelector(arguments[0]).value.length;", [room.editor]);
      check(length === KEYS * ROUNDS, `${room.name}: every key reached the composer (${length} characters)`);
      results.push({ room: room.name, costs });
    }
  },
  { scenario: writeScenario(work, "typing", scenario), signedIn: true },
);

console.log(`\nscript per key (ms), ${ROUNDS} x ${KEYS} keys ${PAUSE_MS} ms apart, load ${loadavg().map((load) => load.toFixed(1)).join(" ")}`);
for (const { room, costs } of results) {
  const mean = costs.reduce((sum, cost) => sum + cost, 0) / costs.length;
  console.log(
    `${room.padEnd(20)} median ${ms(quantile(costs, 0.5))}  mean ${ms(mean)}  p90 ${ms(quantile(costs, 0.9))}  max ${ms(Math.max(...costs))}  (${costs.length} keys)`,
  );
}
process.exit(failed === 0 ? 0 : 1);
