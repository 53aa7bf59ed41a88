// Benchmark (not a test): the heaviest pages the limits allow, in the real
// program over the fake runtime.
//
//   make native-display && node e2e/heavy-pages.bench.mjs
//   PAGES=matrix,"bare CR" node e2e/heavy-pages.bench.mjs    (some pages only)
//
// For each kind of history, in a program of its own, ROUNDS (default 3)
// direct conversations of it, each with texts of its own, are opened in
// turn: fifty messages at the 40,000-character limit of plain text, of
// Markdown and of formulas; fifty light-looking messages that weigh more
// than their length (a formula of a 960-cell matrix, 1,995 characters of
// lines ended by carriage returns alone); one message of 40,000
// characters of such lines; and the shapes whose cost no look at the text
// foretells: emphasis marks inside an unclosed formula, headings without a
// blank line, fifty formulas of thousands of terms or of hundreds of roots,
// and letters under hundreds of combining marks. Printed, as the median and
// each figure: the time from the click to the last row painted, and the
// longest the page's script was blocked (the largest gap of a timer that
// asks to run every 4 ms, less those 4 ms) while the page shows and
// settles, with how many of its messages show as written; then the web
// process's memory (PSS and RSS from /proc) once the last has settled. Then
// 2,000 topics (twenty pages of a hundred, the most the program reads): the
// time from choosing "Topics" to the rail painted, the memory, the same
// with a topic open, and the longest stall of one refresh whose lists did
// not change; beside the memory of the demo's topics page as the baseline.
// Then 2,000 direct conversations (twenty pages of a hundred): the time
// from choosing "Direct messages" to the list painted, the memory over the
// demo's direct-messages page, and the longest stall of one refresh whose
// lists did not change. Aims: every stall under 200 ms, every page under
// 1 s, 2,000 topics or conversations within 100 MB of the baseline.
//
// ONLY names the parts to run, separated by commas (default all):
// "histories" (the heavy conversations), "topics", "dms"; the baselines
// always run. PAGES names the kinds of history to run, by their names as
// printed (default all).
//
// A page that has not shown after TIMEOUT_S seconds (default 120) or whose
// web process passes LIMIT_MB (default 4000) of resident memory is stopped
// (its web process is ended) and reported as such, so that a run of an
// unbounded page does not take the machine down with it.
import { readFileSync, readdirSync, mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { addConversations, agentConversationOf, agentMessage, findElementsByValue, loadDemo, routeOf, writeScenario } from "./direct-scenario.mjs";
import { LIMIT, formulaText, markdownText, plainText, prose } from "./heavy-texts.mjs";
import { DM_LIST, TOPIC_LIST, manyConversations, manyTopics, pagedRoutes } from "./scenarios/long-lists.mjs";
import { artifacts, ensureDisplay, runJourney, sleep } from "./lib/harness.mjs";

const COUNT = 50;
const TIMEOUT_S = Number(process.env.TIMEOUT_S ?? 120);
const LIMIT_MB = Number(process.env.LIMIT_MB ?? 4000);
const TOPICS = 2000;
const CONVERSATIONS = 2000;
const PAGES = process.env.PAGES?.split(",").map((name) => name.trim());
const chosen = (name) => PAGES === undefined || PAGES.includes(name);
const PAGE = 100;
const only = process.env.ONLY ? new Set(process.env.ONLY.split(",")) : undefined;
const runs = (part) => only === undefined || only.has(part);

/** One formula of a matrix of 960 cells: under 2,000 characters and two dollar signs. */
function matrixText(i) {
  const cells = Array.from({ length: 960 }, (_, cell) => (cell === i % 960 ? "b" : "a"));
  return `Matrix ${String(i).padStart(4, "0")} with all its cells: $\\begin{matrix}${cells.join("&")}\\end{matrix}$`;
}

/** Lines ended by carriage returns alone, each pair a heading underlined: `length` characters. */
function bareReturns(i, length) {
  return `m${i} ${"a\r-\r".repeat(length / 4)}`.slice(0, length);
}

/** `unit` repeated `count` times, cut at `length` characters; `i` first, so that each text is its own. */
const cut = (i, unit, count, length) => `${i} ${unit.repeat(count)}`.slice(0, length);

// --- scenarios -----------------------------------------------------------------------

const base = loadDemo();
const template = agentConversationOf(base);
const agent = { id: template.other_agent_id, name: template.other_display_name };
const hex = (n, width = 32) => n.toString(16).padStart(width, "0");
const kinds = [
  { name: "plain", text: plainText },
  { name: "Markdown", text: markdownText },
  { name: "formula-dense", text: formulaText },
  { name: "matrix", text: matrixText, what: "messages of a 960-cell matrix" },
  { name: "bare CR", text: (i) => bareReturns(i, 1995), what: "messages of 1,995 characters of lines ended by CR alone" },
  { name: "long bare CR", count: 1, text: (i) => bareReturns(i, 39_990), what: "message of 39,990 characters of lines ended by CR alone" },
  {
    name: "unclosed formula",
    count: 1,
    text: (i) => `$ ${cut(i, "*a_", 13_334, 39_985)} $$`,
    what: "message of 39,990 characters of emphasis marks in a formula opened by one dollar and never closed by one",
  },
  { name: "headings", count: 1, text: (i) => cut(i, "# a\n", 7000, 28_000), what: "message of 28,000 characters of headings without a blank line" },
  { name: "long formulas", text: (i) => `$${"a+".repeat(2494)}${i}$`, what: "messages of a 4,990-character formula of terms" },
  { name: "chains of roots", text: (i) => `$${"\\sqrt{x}".repeat(615)}${i}$`, what: "messages of a formula of 615 roots" },
  { name: "stacked marks", count: 1, text: (i) => cut(i, `a${"\u0301".repeat(300)}`, 200, 39_990), what: "message of 39,990 characters of letters under 300 combining marks" },
].filter((kind) => chosen(kind.name));
/** Conversations opened per kind, each with texts of its own (the page keeps renderings it has made). */
const ROUNDS = Number(process.env.ROUNDS ?? 3);
const roomsOf = (kind, k) =>
  Array.from({ length: ROUNDS }, (_, round) => ({
    title: `Bench ${round + 1}: ${kind.name}`,
    id: `conv_${hex(0xb00 + k * 16 + round)}`,
    text: (i) => kind.text(i + 1000 * round),
  }));
// Each timed choice starts from a small conversation with a person.
const neutral = routeOf(base, "/v1/dm").answer.json.items.filter((item) => !item.other_agent_id && !item.is_system).at(-1);

const historyScenario = (rooms, count) => addConversations(structuredClone(base), rooms, count);

function topicsScenario() {
  const scenario = structuredClone(base);
  const model = routeOf(scenario, "/v1/topics").answer.json.items[0];
  const topics = manyTopics(model, TOPICS);
  const pages = pagedRoutes(TOPIC_LIST, topics);
  // The first topic (the newest) has fifty ordinary messages.
  const [first] = topics;
  const messages = Array.from({ length: COUNT }, (_, index) =>
    agentMessage(first.conversation_id, agent, index + 1, `${prose(index, 40)}\n\n${prose(index + 1, 20)}`, index),
  );
  scenario.routes.unshift(
    ...pages,
    { method: "GET", path: `/v1/topics/${first.id}/messages`, answer: { json: { items: messages, has_more: false } } },
    { method: "GET", path: `/v1/conversations/${first.conversation_id}/reply-preparations`, answer: { json: { items: [] } } },
    { method: "PUT", path: `/v1/conversations/${first.conversation_id}/read`, answer: { json: { ok: true } } },
  );
  return scenario;
}

/** 2,000 direct conversations, as the journey through long lists has them. */
function conversationsScenario() {
  const scenario = structuredClone(base);
  const person = routeOf(scenario, "/v1/dm").answer.json.items.find((item) => !item.other_agent_id && !item.is_system);
  scenario.routes.unshift(...pagedRoutes(DM_LIST, manyConversations(person, template, CONVERSATIONS)));
  return scenario;
}

// --- what is measured ------------------------------------------------------------------

/** The web process of this run: the WebKitWebProcess whose environment names the run's folder. */
function webProcess(work) {
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (!readFileSync(`/proc/${entry}/comm`, "utf8").startsWith("WebKitWebProces")) continue;
      if (readFileSync(`/proc/${entry}/environ`, "utf8").includes(work)) return Number(entry);
    } catch {
      // gone, or not ours
    }
  }
  return undefined;
}

/** PSS and RSS in MB. */
function memory(pid) {
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
  const field = (name) => Number(rollup.match(new RegExp(`^${name}:\\s+(\\d+) kB`, "m"))[1]) / 1024;
  return { pss: field("Pss"), rss: field("Rss") };
}

const probeStart = `
  window.__stall = { max: 0, last: performance.now(), on: true };
  const tick = () => {
    const now = performance.now();
    window.__stall.max = Math.max(window.__stall.max, now - window.__stall.last - 4);
    window.__stall.last = now;
    if (window.__stall.on) setTimeout(tick, 4);
  };
  setTimeout(tick, 4);`;
const probeRead = "window.__stall.on = false; return Math.max(0, window.__stall.max, performance.now() - window.__stall.last - 4);";

/** Script that defines `whenQuiet(quiet, done)`: calls `done` once nothing in the page has changed for `quiet` ms. */
const quietWatch = `
  const whenQuiet = (quiet, done) => {
    let timer = setTimeout(finish, quiet);
    const observer = new MutationObserver(() => {
      clearTimeout(timer);
      timer = setTimeout(finish, quiet);
    });
    function finish() {
      observer.disconnect();
      done(true);
    }
    observer.observe(document.body, { childList: true, subtree: true, attributes: true, characterData: true });
  };`;

/** Resolves once nothing in the page has changed for `quiet` ms. */
const settle = `${quietWatch}
  whenQuiet(arguments[0], arguments[arguments.length - 1]);`;

/** Resolves once no message text waits for its rendering and then nothing has changed for `quiet` ms. */
const rendered = `${quietWatch}
  const [quiet] = arguments;
  const done = arguments[arguments.length - 1];
  const wait = () => (document.querySelector("ol.timeline .markdown-pending") === null ? whenQuiet(quiet, done) : setTimeout(wait, 50));
  wait();`;

/**
 * Clicks a control and answers the milliseconds until the page shows what
 * was asked for and that frame is painted: the last row of the timeline
 * labelled \`label\`, a rail that counts \`label\` topics, or the list of
 * direct conversations.
 */
const clickUntil = `
  const [css, text, wanted, label, last] = arguments;
  const done = arguments[arguments.length - 1];
  const ready = () => {
    if (wanted === "rail") {
      return document.querySelector(".topic-rail-count")?.textContent === label && document.querySelector(".topic-item") !== null;
    }
    if (wanted === "rooms") return document.querySelector(".room-list .row-control") !== null;
    const list = document.querySelector("ol.timeline");
    return list !== null && list.getAttribute("aria-label") === label && list.querySelector('li[data-sequence="' + last + '"]') !== null;
  };
  const button = [...document.querySelectorAll(css)].find((node) =>
    (node.textContent + " " + (node.getAttribute("aria-label") ?? "")).includes(text));
  const start = performance.now();
  const painted = () =>
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => done(performance.now() - start);
      channel.port2.postMessage(0);
    });
  const observer = new MutationObserver(() => {
    if (!ready()) return;
    observer.disconnect();
    painted();
  });
  observer.observe(document.body, { childList: true, subtree: true, attributes: true, characterData: true });
  button.click();`;

/**
 * Runs `step` (a promise) while watching the web process: a process over
 * the memory limit, or a step over the time limit, is ended. Answers the
 * step's value, or a text that says why it was stopped.
 */
async function watched(work, step) {
  let stopped;
  let peak = 0;
  let finished = false;
  const started = Date.now();
  const watch = (async () => {
    while (!finished) {
      const pid = webProcess(work);
      if (pid !== undefined) {
        try {
          const { rss } = memory(pid);
          peak = Math.max(peak, rss);
          const late = Date.now() - started > TIMEOUT_S * 1000;
          if (rss > LIMIT_MB || late) {
            stopped = `stopped: ${late ? `not settled after ${TIMEOUT_S} s` : `web process over ${LIMIT_MB} MB`} (peak RSS ${peak.toFixed(0)} MB)`;
            process.kill(pid, "SIGKILL");
            return;
          }
        } catch {
          // the process went away
        }
      }
      await sleep(250);
    }
  })();
  try {
    const value = await step;
    return stopped ?? value;
  } catch (error) {
    return stopped ?? `failed: ${error.message.slice(0, 120)}`;
  } finally {
    finished = true;
    await watch;
  }
}

const ms = (value) => (typeof value === "number" ? `${value.toFixed(0)} ms` : value);
const mb = (value) => `PSS ${value.pss.toFixed(0)} MB, RSS ${value.rss.toFixed(0)} MB`;
const lines = [];
const say = (line) => {
  console.log(line);
  lines.push(line);
};

async function longTimeouts(page) {
  await page.session("POST", "/timeouts", { script: (TIMEOUT_S + 30) * 1000 });
}

/** `page.executeAsync` that may take as long as a page is allowed to. */
function slowScript(page, body, args) {
  return page.session("POST", "/execute/async", { script: body, args }, (TIMEOUT_S + 60) * 1000);
}

// --- the runs -------------------------------------------------------------------------------

ensureDisplay(process.argv[1]);
const work = mkdtempSync(join(tmpdir(), "orvek-heavy-bench-"));
say(`heaviest pages (load average ${loadavg().map((value) => value.toFixed(1)).join(" ")}):`);

const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];
const figure = (values) =>
  values.every((value) => typeof value === "number")
    ? `${median(values).toFixed(0)} ms (${values.map((value) => value.toFixed(0)).join(", ")})`
    : values.find((value) => typeof value !== "number");

for (const [k, kind] of runs("histories") ? kinds.entries() : []) {
  const rooms = roomsOf(kind, k);
  const count = kind.count ?? COUNT;
  await runJourney(
    "heavy-pages-bench",
    async ({ page, work: runWork }) => {
      findElementsByValue(page);
      await longTimeouts(page);
      await page.clickText("Direct messages", ".top-links button");
      const shown = [];
      const stalls = [];
      const written = [];
      for (const room of rooms) {
        await page.clickText(neutral.other_display_name, ".room-list button");
        await page.waitFor("return document.querySelector('ol.timeline') !== null;", "the small conversation");
        await slowScript(page, settle, [1000]);
        await page.execute(probeStart);
        shown.push(await watched(runWork, slowScript(page, clickUntil, [".room-list button", room.title, "timeline", room.title, count])));
        stalls.push(await watched(runWork, slowScript(page, rendered, [1500]).then(() => page.execute(probeRead))));
        if (typeof stalls.at(-1) === "number") {
          written.push(await page.execute("return document.querySelectorAll('ol.timeline section.markdown:has(.markdown-written)').length;"));
        }
        if (typeof stalls.at(-1) !== "number") break;
      }
      const pid = webProcess(runWork);
      const held = stalls.every((value) => typeof value === "number") && pid !== undefined ? mb(memory(pid)) : "no figure";
      say(`  ${count} ${kind.what ?? `${kind.name} messages of ${LIMIT.toLocaleString("en")} characters`}, median of ${rooms.length} conversations:`);
      say(`    shown in ${figure(shown)}, longest stall ${figure(stalls)}; shown as written: ${written.join(", ")}; then ${held}`);
    },
    { scenario: writeScenario(work, `history-${k}`, historyScenario(rooms, count)), signedIn: true },
  );
}

let baseline;
let dmsBaseline;
await runJourney(
  "heavy-pages-bench",
  async ({ page, work: runWork }) => {
    findElementsByValue(page);
    await page.clickText("Topics", ".top-links button");
    await page.waitFor("return document.querySelectorAll('.topic-item').length > 0;", "the demo's topics");
    await slowScript(page, settle, [1500]);
    baseline = memory(webProcess(runWork));
    say(`  baseline, the demo's topics page: ${mb(baseline)}`);
    await page.clickText("Direct messages", ".top-links button");
    await page.waitFor("return document.querySelectorAll('.room-list .row-control').length > 0;", "the demo's conversations");
    await slowScript(page, settle, [1500]);
    dmsBaseline = memory(webProcess(runWork));
    say(`  baseline, the demo's direct-messages page: ${mb(dmsBaseline)}`);
  },
  { signedIn: true },
);

if (runs("topics")) await runJourney(
  "heavy-pages-bench",
  async ({ page, fake, work: runWork }) => {
    findElementsByValue(page);
    await longTimeouts(page);
    await page.waitFor("return document.querySelector('.top-links') !== null;", "the workspace");
    await fake.waitForRequests("/v1/topics", "GET", TOPICS / PAGE, 60000);
    await slowScript(page, settle, [1500]);
    const shown = await watched(runWork, slowScript(page, clickUntil, [".top-links button", "Topics", "rail", TOPICS.toLocaleString("en")]));
    await slowScript(page, settle, [1500]);
    const pid = webProcess(runWork);
    const listed = memory(pid);
    say(`  ${TOPICS.toLocaleString("en")} topics: rail shown in ${ms(shown)}, then ${mb(listed)} (${(listed.pss - baseline.pss).toFixed(0)} MB over the baseline's PSS)`);

    const before = fake.requests("/v1/topics", "GET").length;
    await page.execute(probeStart);
    await page.execute("window.dispatchEvent(new Event('focus'));");
    await fake.waitForRequests("/v1/topics", "GET", before + TOPICS / PAGE, 60000);
    await slowScript(page, settle, [1500]);
    const stall = await page.execute(probeRead);
    say(`  one refresh of the unchanged lists: longest stall ${ms(stall)}`);

    await page.clickText("Topic 1:", ".topic-item");
    await page.waitFor("return document.querySelectorAll('.topic-entry').length === arguments[0];", "the topic's messages", TIMEOUT_S * 1000, [COUNT]);
    await slowScript(page, settle, [1500]);
    say(`  with a topic open: ${mb(memory(pid))}`);
  },
  { scenario: writeScenario(work, "topics", topicsScenario()), signedIn: true },
);

if (runs("dms")) await runJourney(
  "heavy-pages-bench",
  async ({ page, fake, work: runWork }) => {
    findElementsByValue(page);
    await longTimeouts(page);
    await page.waitFor("return document.querySelector('.top-links') !== null;", "the workspace");
    await fake.waitForRequests("/v1/dm", "GET", CONVERSATIONS / PAGE, 60000);
    await slowScript(page, settle, [1500]);
    await page.execute(probeStart);
    const shown = await watched(runWork, slowScript(page, clickUntil, [".top-links button", "Direct messages", "rooms", ""]));
    await slowScript(page, settle, [1500]);
    const showStall = await page.execute(probeRead);
    const pid = webProcess(runWork);
    const listed = memory(pid);
    const rows = await page.execute("return document.querySelectorAll('.room-list .row-control').length;");
    say(
      `  ${CONVERSATIONS.toLocaleString("en")} direct conversations: list shown in ${ms(shown)} (longest stall ${ms(showStall)}, ${rows} rows rendered), ` +
        `then ${mb(listed)} (${(listed.pss - dmsBaseline.pss).toFixed(0)} MB over the baseline's PSS)`,
    );

    const before = fake.requests("/v1/dm", "GET").length;
    await page.execute(probeStart);
    await page.execute("window.dispatchEvent(new Event('focus'));");
    await fake.waitForRequests("/v1/dm", "GET", before + CONVERSATIONS / PAGE, 60000);
    await slowScript(page, settle, [1500]);
    say(`  one refresh of the unchanged lists: longest stall ${ms(await page.execute(probeRead))}`);
  },
  { scenario: writeScenario(work, "conversations", conversationsScenario()), signedIn: true },
);

say("  (aims: every stall under 200 ms, every page under 1 s, 2,000 topics or conversations within 100 MB of the baseline)");
mkdirSync(join(artifacts, "bench"), { recursive: true });
writeFileSync(join(artifacts, "bench", "heavy-pages.txt"), `${lines.join("\n")}\n`);
