// Hostile message text through the real program over the fake runtime: a
// conversation holds the worst message of each kind the limits allow
// (40,000 characters of plain text, of Markdown and of formulas) beside
// texts built to blank, stretch or freeze the page (quote markers by the
// thousand, nested emphasis and lists, formulas reaching far down or
// sideways, a right-to-left override), and a topic's brief is one of them.
// Opened, every message renders (or shows as written), the page still
// answers a script call, nothing scrolls sideways, and no bounded message
// grows taller than two windows.
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { agentConversationOf, agentMessage, findElementsByValue, historyRoute, loadDemo, routeOf, writeScenario } from "./direct-scenario.mjs";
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

const base = loadDemo();
const template = agentConversationOf(base);
const agent = { id: template.other_agent_id, name: template.other_display_name };
const conversation = `conv_${"ab".repeat(16)}`;
const title = "Hostile texts";
const texts = [...long, ...short];
const scenario = structuredClone(base);
routeOf(scenario, "/v1/dm").answer.json.items.unshift({
  ...template, id: conversation, other_display_name: title, unread_count: 0, last_read_sequence: texts.length,
});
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

const work = mkdtempSync(join(tmpdir(), "orvek-hostile-"));
await journey(
  "hostile-text",
  async ({ page, check }) => {
    findElementsByValue(page);
    await page.session("POST", "/timeouts", { script: 120_000 });
    await page.clickText("Direct messages", ".top-links button");
    await page.clickText(title, ".room-list button");
    await page.waitFor(`return document.querySelectorAll("ol.timeline li.message-row").length === ${texts.length};`, "the hostile conversation", 60_000);
    await checkConversation(page, check, "1040 x 700");
    check(
      await page.execute("return document.querySelector('ol.timeline').textContent.includes('\\u202Ereversed to the end');"),
      "the override stays in the text as sent",
    );
    await page.screenshot("conversation");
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
  },
  { scenario: writeScenario(work, "hostile", scenario), signedIn: true },
);
