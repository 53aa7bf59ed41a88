// Hostile message text through the real program over the fake runtime: a
// conversation holds the worst message of each kind the limits allow
// (40,000 characters of plain text, of Markdown and of formulas) beside
// texts built to blank, stretch or freeze the page (quote markers by the
// thousand, nested emphasis and lists, formulas reaching far down or
// sideways, a right-to-left override), and a topic's brief is one of them.
// Opened, the texts far from the view show as written while they wait to
// come near; every message renders (or shows as written), the page still
// answers a script call, nothing scrolls sideways, and no bounded message
// grows taller than two windows. Histories of fifty light-looking messages
// that weigh more than their length (formulas of a 960-cell matrix, lines
// ended by carriage returns alone, formulas of thousands of terms) and
// single messages built to hold the parser or the page's text shaping
// (emphasis inside an unclosed formula, thousands of headings without a
// blank line, hundreds of combining marks on every letter) each open
// without the page's script stalling for a second.
//
// Boxes hold: in a topic whose starter and agents have names of 160
// letters, formulas nested hundreds deep leave nothing scrolling sideways,
// a nest of roots stays within one window, the names wrap inside their
// rows, and list items with formulas keep their numbers and bullets, in
// the topic and in a direct conversation.
//
// Then the view keeps its place while heavy bodies render: a conversation of
// 50 Markdown messages at the size limit, scrolled to its middle, keeps the
// row at the top of the view where it is for 3 s; and in a topic of 50 such
// messages read through the tenth, "Jump to unread messages" brings the
// unread divider to the top of the view, where it stays for 3 s.
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
  addConversations, agentConversationOf, agentMessage, findElementsByValue, historyRoute, loadDemo, routeOf, writeScenario,
} from "./direct-scenario.mjs";
import { markdownText } from "./heavy-texts.mjs";
import { journey } from "./lib/harness.mjs";

const LIMIT = 40_000;
const fill = (unit) => unit.repeat(Math.ceil(LIMIT / unit.length)).slice(0, LIMIT - 1);

// Short texts built to reach far: each must stay within two windows.
const short = [
  "Far down: $\\rule[-5000em]{1em}{1em}$, raised: $\\raisebox{-5000em}{x}$, kerned: $\\kern-5000em y$.",
  `# $\\text{${"W".repeat(200)}}$`,
  Array.from({ length: 30 }, (_, depth) => `${"  ".repeat(depth)}- level ${depth}`).join("\n"),
  `${"> ".repeat(40)}deep`,
  "safe \u202Ereversed to the end of this message",
];
// Long texts: the worst of each kind within the limit, and texts whose
// shape would hold the parser; each is as tall as its words need.
const long = [
  fill("An ordinary line of a long plain report, written as people write.\n\n"),
  fill("## Part\n\nText with **bold**, `code` and a [link](https://quendral.example).\n\n- one\n- two\n  - nested\n\n> quoted\n\n"),
  fill("$x_{1}^2$ "),
  `${">".repeat(39_000)} y`,
  `${"*".repeat(4999)}x${"*".repeat(4999)}`,
  `${"- ".repeat(3000)}x`,
];

// Histories whose every message renders wherever it stands, and the page
// as a whole must not stall: the longest the page's script is blocked while
// each opens and renders stays under this.
const STALL_LIMIT_MS = 1_000;
const matrix = (i) => `Matrix ${i}: $\\begin{matrix}${Array.from({ length: 960 }, (_, cell) => (cell === i ? "b" : "a")).join("&")}\\end{matrix}$`;
const bareReturns = (i, length) => `m${i} ${"a\r-\r".repeat(length / 4)}`.slice(0, length);
const cut = (unit, count, length) => unit.repeat(count).slice(0, length);
// Shapes whose cost no look at the text foretells: emphasis marks inside a
// formula opened by one dollar and never closed by one, headings with no
// blank line to cut at, formulas of thousands of terms, and hundreds of
// combining marks on every letter.
const hostileShapes = [
  { title: "Emphasis in an unclosed formula", texts: [`$ ${cut("*a_", 13_334, 39_985)} $$`] },
  { title: "Headings without blank lines", texts: [cut("# a\n", 7000, 28_000)] },
  { title: "Formulas of many terms", texts: Array.from({ length: 50 }, (_, i) => `$${"a+".repeat(2494)}${i}$`) },
  { title: "Chains of roots", texts: Array.from({ length: 50 }, (_, i) => `$${"\\sqrt{x}".repeat(615)}${i}$`) },
  { title: "Stacked marks", texts: [cut(`a${"\u0301".repeat(300)}`, 200, 39_990)] },
];
const heavyHistories = [
  { title: "Matrices", texts: Array.from({ length: 50 }, (_, i) => matrix(i)) },
  { title: "Bare returns", texts: Array.from({ length: 50 }, (_, i) => bareReturns(i, 1995)) },
  { title: "One long bare return text", texts: [bareReturns(0, 39_990)] },
  ...hostileShapes,
].map((history, k) => ({ ...history, id: `conv_${String(k + 1).repeat(32)}` }));

const base = loadDemo();
const template = agentConversationOf(base);
// Each heavy history is opened from a small conversation with a person, so
// that what is measured is that history alone.
const small = routeOf(base, "/v1/dm").answer.json.items.filter((item) => !item.other_agent_id && !item.is_system).at(-1);
const agent = { id: template.other_agent_id, name: template.other_display_name };
const conversation = `conv_${"ab".repeat(16)}`;
const title = "Hostile texts";
const texts = [...long, ...short];
const scenario = structuredClone(base);
routeOf(scenario, "/v1/dm").answer.json.items.unshift(
  {
    ...template, id: conversation, other_display_name: title, unread_count: 0, last_read_sequence: texts.length,
  },
  ...heavyHistories.map((history) => ({
    ...template, id: history.id, other_display_name: history.title, unread_count: 0, last_read_sequence: history.texts.length,
  })),
);
for (const history of heavyHistories) {
  scenario.routes.unshift(
    historyRoute(history.id, history.texts.map((text, index) => agentMessage(history.id, agent, index + 1, text, index))),
    { method: "GET", path: `/v1/conversations/${history.id}/reply-preparations`, answer: { json: { items: [] } } },
    { method: "PUT", path: `/v1/conversations/${history.id}/read`, answer: { json: { ok: true } } },
  );
}
const topicsList = routeOf(scenario, "/v1/topics").answer.json;
const topic = { ...topicsList.items[0], id: `topic_${"cd".repeat(16)}`, conversation_id: `conv_${"ef".repeat(16)}`, title: "Hostile brief" };
topic.description = `${"> ".repeat(9000)}the brief`;
topic.activity = undefined;
topic.last_message_at = "2099-01-01T00:00:00Z";
topicsList.items.unshift(topic);
scenario.routes.unshift(
  historyRoute(conversation, texts.map((text, index) => agentMessage(conversation, agent, index + 1, text, index))),
  { method: "GET", path: `/v1/conversations/${conversation}/reply-preparations`, answer: { json: { items: [] } } },
  { method: "PUT", path: `/v1/conversations/${conversation}/read`, answer: { json: { ok: true } } },
  { method: "GET", path: `/v1/topics/${topic.id}`, answer: { json: topic } },
  { method: "GET", path: `/v1/topics/${topic.id}/messages`, answer: { json: { items: [], has_more: false } } },
  { method: "GET", path: `/v1/conversations/${topic.conversation_id}/reply-preparations`, answer: { json: { items: [] } } },
);

// Boxes: a topic whose starter and whose agents' owner have the longest
// names there are, holding formulas nested hundreds deep and lists with
// formulas; the lists again in a direct conversation.
const longName = "N".repeat(160);
const listTexts = ["1. one\n2. two $x$\n3. three", "- a\n- b $x$\n- c", "1. one\n\n2. two $x$\n\n3. three"];
const rootNest = `$${"\\sqrt{".repeat(140)}a${"}".repeat(140)}$`;
const boxTexts = [
  `$${"\\overbrace{".repeat(300)}a${"}".repeat(300)}$`,
  rootNest,
  `$${"\\overbrace{".repeat(40)}${"a+".repeat(120)}a${"}".repeat(40)}$`,
  `$$${"\\overbrace{".repeat(40)}${"a+".repeat(120)}a${"}".repeat(40)}$$`,
  ...listTexts,
];
const boxTopic = {
  ...topicsList.items[0],
  id: `topic_${"d4".repeat(16)}`,
  conversation_id: `conv_${"e5".repeat(16)}`,
  title: "Leaky boxes",
  owner_id: `usr_${"f6".repeat(16)}`,
  owner_display_name: longName,
  message_count: boxTexts.length,
  last_read_sequence: boxTexts.length,
  unread_count: 0,
  last_message_at: "2097-01-01T00:00:00Z",
};
topicsList.items.unshift(boxTopic);
const listConversation = `conv_${"a7".repeat(16)}`;
routeOf(scenario, "/v1/dm").answer.json.items.unshift({
  ...template, id: listConversation, other_display_name: "Formulas in lists", unread_count: 0, last_read_sequence: listTexts.length,
});
scenario.routes.unshift(
  { method: "GET", path: `/v1/topics/${boxTopic.id}`, answer: { json: boxTopic } },
  {
    method: "GET",
    path: `/v1/topics/${boxTopic.id}/messages`,
    answer: {
      json: {
        items: boxTexts.map((text, index) => ({ ...agentMessage(boxTopic.conversation_id, agent, index + 1, text, index), sender_display_name: longName })),
        has_more: false,
      },
    },
  },
  { method: "GET", path: `/v1/conversations/${boxTopic.conversation_id}/reply-preparations`, answer: { json: { items: [] } } },
  historyRoute(listConversation, listTexts.map((text, index) => agentMessage(listConversation, agent, index + 1, text, index))),
  { method: "GET", path: `/v1/conversations/${listConversation}/reply-preparations`, answer: { json: { items: [] } } },
  { method: "PUT", path: `/v1/conversations/${listConversation}/read`, answer: { json: { ok: true } } },
);

// Heavy reading: a conversation and a topic of 50 Markdown messages at the limit.
const HEAVY = 50;
const heavyConversation = { id: `conv_${"a1".repeat(16)}`, title: "Heavy reading", text: markdownText };
addConversations(scenario, [heavyConversation], HEAVY);
const heavyTopic = {
  ...topicsList.items[1],
  id: `topic_${"b2".repeat(16)}`,
  conversation_id: `conv_${"c3".repeat(16)}`,
  title: "Heavy topic",
  message_count: HEAVY,
  last_read_sequence: 10,
  unread_count: HEAVY - 10,
  last_message_at: "2098-01-01T00:00:00Z",
};
topicsList.items.unshift(heavyTopic);
scenario.routes.unshift(
  { method: "GET", path: `/v1/topics/${heavyTopic.id}`, answer: { json: heavyTopic } },
  {
    method: "GET",
    path: `/v1/topics/${heavyTopic.id}/messages`,
    answer: {
      json: {
        items: Array.from({ length: HEAVY }, (_, index) => agentMessage(heavyTopic.conversation_id, agent, index + 1, markdownText(index + 500), index)),
        has_more: false,
      },
    },
  },
  { method: "GET", path: `/v1/conversations/${heavyTopic.conversation_id}/reply-preparations`, answer: { json: { items: [] } } },
);

/**
 * Watches one element of a scrolling area for `HOLD_MS`, in every frame as
 * it is painted (after the page's own size observers have run): how far its
 * top moves from where it stood (the largest distance, in pixels), with
 * where it stood and how much the area's content changed meanwhile. The
 * element is the one matching the third argument, or else the row being
 * read: the first whose top is in the view, or, when a row covers the whole
 * view, the edge of it nearer the view (its top, or the next row's); with
 * "middle" as the fourth argument the area is first scrolled to its middle,
 * as a person would.
 */
const HOLD_MS = 3000;
const holdProbe = `
  const [areaCss, listCss, targetCss, scroll, wait] = arguments;
  const done = arguments[arguments.length - 1];
  const area = document.querySelector(areaCss);
  const bandTop = () => area.getBoundingClientRect().top + area.clientTop;
  if (scroll === "middle") area.scrollTop = (area.scrollHeight - area.clientHeight) / 2;
  setTimeout(() => requestAnimationFrame(() => {
    const rows = [...document.querySelector(listCss).children];
    // The row being read, as the view holds it: the first whose top is in
    // the view; when one row covers the whole view, the edge of it nearer
    // the view (its own top, or the top of the row after it).
    const top = (row) => row.getBoundingClientRect().top;
    const bandBottom = bandTop() + area.clientHeight;
    const first = rows.findIndex((row) => top(row) >= bandTop() - 0.5);
    const across = first < 0 ? rows.at(-1) : rows[first - 1];
    const below = first < 0 ? undefined : rows[first];
    const coveredNearerTop = below !== undefined && across !== undefined && top(below) >= bandBottom - 0.5 &&
      bandTop() - top(across) <= top(below) - bandBottom;
    const target = targetCss ? document.querySelector(targetCss) : coveredNearerTop ? across : (below ?? across);
    // A marker that changes size every frame: its observer, made after the
    // page's, runs last before the frame is painted.
    const marker = document.createElement("div");
    marker.style.cssText = "position: fixed; left: 0; top: 0; height: 1px; width: 1px; opacity: 0; pointer-events: none";
    document.body.append(marker);
    let start;
    let startHeight;
    let drift = 0;
    let changed = 0;
    const painted = new ResizeObserver(() => {
      const top = target.isConnected ? target.getBoundingClientRect().top - bandTop() : Infinity;
      if (start === undefined) [start, startHeight] = [top, area.scrollHeight];
      drift = Math.max(drift, Math.abs(top - start));
      changed = Math.max(changed, Math.abs(area.scrollHeight - startHeight));
    });
    painted.observe(marker);
    const began = performance.now();
    const frame = () => {
      marker.style.width = marker.style.width === "1px" ? "2px" : "1px";
      if (performance.now() - began < ${HOLD_MS}) return requestAnimationFrame(frame);
      painted.disconnect();
      marker.remove();
      done({ start: Math.round(start), drift: Math.round(drift * 10) / 10, changed: Math.round(changed) });
    };
    frame();
  }), wait);`;

/** Widths and heights of the page, the timeline and each row, after each row is brought into view and rendered. */
const measureRows = `
  const done = arguments[arguments.length - 1];
  const timeline = document.querySelector("ol.timeline");
  const rows = [...timeline.querySelectorAll("li.message-row")];
  const found = [];
  const next = (index) => {
    if (index === rows.length) {
      const root = document.scrollingElement;
      done({ found, page: [root.scrollWidth, root.clientWidth], timeline: [timeline.scrollWidth, timeline.clientWidth], window: innerHeight });
      return;
    }
    rows[index].scrollIntoView({ block: "start" });
    const look = () => {
      if (rows[index].querySelector(".markdown-deferred, .markdown-pending")) return setTimeout(look, 50);
      const box = rows[index].getBoundingClientRect();
      const body = rows[index].querySelector("section.markdown");
      found.push({ width: box.width, height: box.height, isolated: getComputedStyle(body).unicodeBidi });
      next(index + 1);
    };
    look();
  };
  next(0);`;

async function checkConversation(page, check, size) {
  const measured = await page.executeAsync(measureRows);
  check(await page.execute("return document.querySelector('ol.timeline') !== null;"), `${size}: the page answers at once and still shows the conversation`);
  check(measured.page[0] <= measured.page[1] + 1, `${size}: the page does not scroll sideways (${measured.page.join(" > ")})`);
  check(measured.timeline[0] <= measured.timeline[1] + 1, `${size}: the timeline does not scroll sideways (${measured.timeline.join(" > ")})`);
  check(measured.found.every((row) => row.width <= measured.timeline[1] + 1), `${size}: no message is wider than its column`);
  const heights = measured.found.slice(long.length).map((row) => Math.round(row.height));
  check(heights.every((height) => height <= 2 * measured.window), `${size}: no short message is taller than two windows (${heights.join(", ")})`);
  check(measured.found.every((row) => row.isolated === "isolate"), `${size}: each message body is a bidirectional isolate`);
  check((await page.problems()).length === 0, `${size}: nothing is cut off or scrolls sideways`);
}

/**
 * Watches the page's script from now on: the largest gap between turns of
 * a timer that asks to run every 4 ms, and between animation frames.
 */
const startStallProbe = `
  const probe = (window.__stallProbe = { timer: 0, frame: 0, on: true });
  let lastTick = performance.now();
  let lastFrame = lastTick;
  const tick = () => {
    const now = performance.now();
    probe.timer = Math.max(probe.timer, now - lastTick - 4);
    lastTick = now;
    if (probe.on) setTimeout(tick, 4);
  };
  const frame = (now) => {
    probe.frame = Math.max(probe.frame, now - lastFrame);
    lastFrame = now;
    if (probe.on) requestAnimationFrame(frame);
  };
  setTimeout(tick, 4);
  requestAnimationFrame(frame);`;
const readStallProbe = `
  const probe = window.__stallProbe;
  probe.on = false;
  return Math.round(Math.max(probe.timer, probe.frame));`;

/** Opens each heavy history and checks the page's longest stall while it opens and renders. */
async function checkHeavyHistories(page, check) {
  for (const history of heavyHistories) {
    await page.clickText(small.other_display_name, ".room-list button");
    await page.waitFor(`return document.querySelector("ol.timeline")?.getAttribute("aria-label") === arguments[0];`, "the small conversation", 60_000, [small.other_display_name]);
    await page.executeAsync("setTimeout(arguments[arguments.length - 1], 1000);");
    await page.execute(startStallProbe);
    await page.clickText(history.title, ".room-list button");
    await page.waitFor(
      `const list = document.querySelector("ol.timeline");
       return list?.getAttribute("aria-label") === arguments[0] && list.querySelectorAll("li.message-row").length === arguments[1]
         && list.querySelector(".markdown-pending") === null;`,
      `the history "${history.title}" rendered`,
      60_000,
      [history.title, history.texts.length],
    );
    await page.executeAsync("setTimeout(arguments[arguments.length - 1], 1000);");
    const stall = await page.execute(readStallProbe);
    const count = history.texts.length === 1 ? "one message" : `${history.texts.length} messages`;
    check(stall < STALL_LIMIT_MS, `"${history.title}" (${count}) renders with the page's longest stall ${stall} ms`);
    if (history.title === "One long bare return text") {
      // Ten thousand underlined headings hold the parser past its deadline:
      // the text shows as written, a line for each carriage return.
      const lines = await page.execute("return document.querySelector('ol.timeline li.message-row .markdown').innerText.split('\\n').length;");
      check(lines > 10_000, `lines ended by carriage returns alone are lines: the long text shows ${lines} lines`);
      await page.screenshot("bare-returns");
    }
  }
}

/**
 * Each list item with a formula inside `rows` (CSS), and whether its marker
 * shows: nothing between the item and its message body cuts what stands
 * outside the item's box, and the body leaves room for the marker.
 */
const listMarkers = `
  const [rowsCss] = arguments;
  const found = [];
  for (const item of document.querySelectorAll(rowsCss + " .markdown li")) {
    if (!item.querySelector(".katex")) continue;
    const body = item.closest(".markdown");
    const marker = document.createElement("span");
    marker.textContent = item.parentElement.tagName === "OL" ? "3. " : "\u2022 ";
    marker.style.cssText = "position: absolute; visibility: hidden; white-space: pre";
    item.append(marker);
    const width = marker.getBoundingClientRect().width;
    marker.remove();
    const cutting = [item, item.firstElementChild].filter((node) => node && getComputedStyle(node).overflowX !== "visible").map((node) => node.tagName);
    const room = item.getBoundingClientRect().left - body.getBoundingClientRect().left - body.clientLeft;
    found.push({ display: getComputedStyle(item).display, cutting, room: Math.round(room), width: Math.round(width) });
  }
  return found;`;

/** The areas that must not scroll sideways: their scroll and client widths. */
const sideways = `
  const widths = {};
  for (const css of arguments[0]) {
    const node = css === "page" ? document.scrollingElement : document.querySelector(css);
    if (node) widths[css] = [node.scrollWidth, node.clientWidth];
  }
  return widths;`;

async function checkMarkers(page, check, rowsCss, where) {
  const markers = await page.execute(listMarkers, [rowsCss]);
  check(markers.length === listTexts.length, `${where}: each list has an item with a formula (${markers.length})`);
  check(
    markers.every((item) => item.display === "list-item" && item.cutting.length === 0 && item.room >= item.width),
    `${where}: every item with a formula keeps its number or bullet (${JSON.stringify(markers)})`,
  );
}

/** The topic of leaky boxes at one size: nothing scrolls sideways, the root nest stays within a window, names wrap, markers show. */
async function checkBoxes(page, check, size) {
  await page.executeAsync("setTimeout(arguments[arguments.length - 1], 500);");
  const widths = await page.execute(sideways, [["page", ".topic-scroll", ".topic-column"]]);
  for (const [area, [scroll, client]] of Object.entries(widths)) check(scroll === client, `${size}: ${area} does not scroll sideways (${scroll} against ${client})`);
  const rows = await page.execute(`
    return [...document.querySelectorAll(".topic-entry")].map((row) => ({
      height: Math.round(row.getBoundingClientRect().height),
      root: row.querySelector(".katex annotation")?.textContent === arguments[0],
    }));`, [rootNest.slice(1, -1)]);
  const root = rows.find((row) => row.root);
  const window = await page.execute("return innerHeight;");
  check(root !== undefined && root.height <= window, `${size}: the nest of roots stays within one window (${root?.height} px against ${window})`);
  const names = await page.execute(`
    const column = document.querySelector(".topic-column").getBoundingClientRect();
    return [...document.querySelectorAll(".topic-owner-item, .topic-agent-badge")].map((node) => Math.round(node.getBoundingClientRect().right - column.right));`);
  check(names.length > 1 && names.every((over) => over <= 0), `${size}: the long names end inside the column (${[...new Set(names)].join(", ")} px past it)`);
  await checkMarkers(page, check, ".topic-entry", `${size}, topic`);
  check((await page.problems()).length === 0, `${size}: nothing is cut off or scrolls sideways in the topic`);
}

const work = mkdtempSync(join(tmpdir(), "orvek-hostile-"));
await journey(
  "hostile-text",
  async ({ page, check }) => {
    findElementsByValue(page);
    await page.session("POST", "/timeouts", { script: 120_000 });
    await page.clickText("Direct messages", ".top-links button");
    await page.clickText(title, ".room-list button");
    await page.waitFor(`return document.querySelectorAll("ol.timeline li.message-row").length === ${texts.length};`, "the hostile conversation", 60_000);
    // Nothing waits unseen: the long texts far from the view, which wait to
    // come near, show as written once their bodies' first moments are over.
    const far = await page
      .waitFor(
        "const far = [...document.querySelectorAll('ol.timeline .markdown-deferred')]; return far.length > 0 && far.every((part) => getComputedStyle(part).visibility === 'visible') && far.length;",
        "the bodies far from the view shown as written",
        5000,
      )
      .catch(() => 0);
    check(far > 0, `text that waits for its rendering shows as written after its body's first moments (${far} bodies far from the view)`);
    await checkConversation(page, check, "1040 x 700");
    check(
      await page.execute("return document.querySelector('ol.timeline').textContent.includes('\\u202Ereversed to the end');"),
      "the override stays in the text as sent",
    );
    await page.screenshot("conversation");
    await checkHeavyHistories(page, check);
    await page.clickText(title, ".room-list button");
    await page.waitFor(`return document.querySelector("ol.timeline")?.getAttribute("aria-label") === arguments[0];`, "the hostile conversation again", 60_000, [title]);
    await page.resize(680, 500);
    await checkConversation(page, check, "680 x 500");
    await page.resize(1040, 700);

    await page.clickText("Topics", ".top-links button");
    await page.clickText("Hostile brief", ".topic-item");
    await page.waitFor("return document.querySelector('.topic-premise-title')?.textContent === 'Hostile brief';", "the topic");
    const brief = await page.execute(`
      const prose = document.querySelector(".topic-premise-prose");
      return { text: prose.textContent.includes("the brief"), height: prose.getBoundingClientRect().height, window: innerHeight };`);
    check(brief.text && brief.height <= 2 * brief.window, `a hostile brief shows its words and stays small (${Math.round(brief.height)} px)`);
    check((await page.problems()).length === 0, "the topic does not scroll sideways");
    await page.screenshot("topic");

    await page.clickText(boxTopic.title, ".topic-item");
    await page.waitFor(
      "return document.querySelectorAll('.topic-entry').length === arguments[0] && document.querySelector('.topic-stream .markdown-pending') === null;",
      "the topic of leaky boxes",
      60_000,
      [boxTexts.length],
    );
    await checkBoxes(page, check, "1040 x 700");
    await page.screenshot("leaky-boxes");
    await page.resize(680, 500);
    await checkBoxes(page, check, "680 x 500");
    await page.screenshot("leaky-boxes-small");
    await page.resize(1040, 700);

    await page.clickText("Direct messages", ".top-links button");
    await page.clickText("Formulas in lists", ".room-list button");
    await page.waitFor(
      "return document.querySelectorAll('ol.timeline li.message-row').length === arguments[0] && document.querySelector('ol.timeline .markdown-pending') === null;",
      "the conversation of lists",
      60_000,
      [listTexts.length],
    );
    await checkMarkers(page, check, "li.message-row", "direct conversation");
    await page.screenshot("lists");

    // The row being read stays where it is while the bodies around it render.
    await page.clickText("Direct messages", ".top-links button");
    await page.clickText(heavyConversation.title, ".room-list button");
    await page.waitFor(
      "return document.querySelector('ol.timeline')?.getAttribute('aria-label') === arguments[0] && document.querySelectorAll('ol.timeline li.message-row').length === arguments[1];",
      "the heavy conversation",
      60_000,
      [heavyConversation.title, HEAVY],
    );
    const read = await page.executeAsync(holdProbe, ["ol.timeline", "ol.timeline", "", "middle", 0]);
    check(read.drift <= 1, `scrolled to its middle, the row being read stays in place for 3 s (${JSON.stringify(read)})`);
    await page.screenshot("heavy-conversation-middle");

    // "Jump to unread messages" holds the divider at the top of the view.
    await page.clickText("Topics", ".top-links button");
    await page.clickText(heavyTopic.title, ".topic-item");
    await page.waitFor(
      "return document.querySelectorAll('.topic-entry').length === arguments[0] && document.querySelector('.topic-unread-rule') !== null;",
      "the heavy topic",
      60_000,
      [HEAVY],
    );
    await page.clickText("Jump to unread messages", ".topic-unread-btn");
    const jumped = await page.executeAsync(holdProbe, [".topic-scroll", ".topic-stream", ".topic-unread-rule", "", 800]);
    check(Math.abs(jumped.start) <= 1, `the jump brings the unread divider to the top of the view (${JSON.stringify(jumped)})`);
    check(jumped.drift <= 1, `the divider stays there for 3 s (${JSON.stringify(jumped)})`);
    await page.screenshot("heavy-topic-unread");
  },
  { scenario: writeScenario(work, "hostile", scenario), signedIn: true },
);
