// Long lists through the real program over the fake runtime: 2,000 direct
// conversations and 2,000 topics (the most the program reads). Each list
// renders only the rows near its visible part, every row saying where it
// stands of how many. In the narrow window, which hides a list while one of
// its rows is open, a row chosen halfway down takes the focus again on the
// way back, and the list shows where the person left it.
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { agentConversationOf, findElementsByValue, historyRoute, loadDemo, routeOf, writeScenario } from "./direct-scenario.mjs";
import { journey } from "./lib/harness.mjs";
import { DM_LIST, TOPIC_LIST, manyConversations, manyTopics, pagedRoutes } from "./scenarios/long-lists.mjs";

const COUNT = 2000;
const base = loadDemo();
const scenario = structuredClone(base);
const person = routeOf(base, "/v1/dm").answer.json.items.find((item) => !item.other_agent_id && !item.is_system);
const conversations = manyConversations(person, agentConversationOf(base), COUNT);
const topics = manyTopics(routeOf(base, "/v1/topics").answer.json.items[0], COUNT);
// The rows halfway down can be opened.
const middle = conversations.slice(COUNT / 2 - 150, COUNT / 2 + 150);
scenario.routes.unshift(
  ...pagedRoutes(DM_LIST, conversations),
  ...pagedRoutes(TOPIC_LIST, topics),
  ...middle.flatMap((room) => [
    historyRoute(room.id, []),
    { method: "GET", path: `/v1/conversations/${room.id}/reply-preparations`, answer: { json: { items: [] } } },
  ]),
  ...topics.slice(COUNT / 2 - 150, COUNT / 2 + 150).flatMap((topic) => [
    { method: "GET", path: `/v1/topics/${topic.id}`, answer: { json: topic } },
    { method: "GET", path: `/v1/topics/${topic.id}/messages`, answer: { json: { items: [], has_more: false } } },
    { method: "GET", path: `/v1/conversations/${topic.conversation_id}/reply-preparations`, answer: { json: { items: [] } } },
  ]),
);

const lists = [
  {
    page: "Direct messages",
    list: ".room-list",
    row: ".room-list .row-control",
    name: ".room-name > :first-child",
    opened: ".conversation-detail",
    back: ["Back to conversations", ".conversation-back"],
  },
  {
    page: "Topics",
    list: ".topic-list",
    row: ".topic-item",
    name: ".topic-item-name",
    opened: ".topic-stage",
    back: ["Back to topics", ".topic-back-only"],
  },
];

/** Scrolls the list to its middle and answers the first row wholly in view: its name and place, and the scroll position. */
const scrollToMiddle = `
  const [listCss, rowCss, nameCss] = arguments;
  const done = arguments[arguments.length - 1];
  const list = document.querySelector(listCss);
  list.scrollTop = (list.scrollHeight - list.clientHeight) / 2;
  setTimeout(() => requestAnimationFrame(() => {
    const top = list.getBoundingClientRect().top;
    const row = [...list.querySelectorAll(rowCss)].find((button) => button.getBoundingClientRect().top >= top);
    done({ name: row.querySelector(nameCss).textContent, place: row.closest("li").getAttribute("aria-posinset"), scrollTop: list.scrollTop });
  }), 300);`;

const work = mkdtempSync(join(tmpdir(), "orvek-long-lists-"));
await journey(
  "long-lists",
  async ({ page, fake, check }) => {
    findElementsByValue(page);
    await page.resize(680, 500);
    await fake.waitForRequests("/v1/dm", "GET", COUNT / 100, 60_000);
    await fake.waitForRequests("/v1/topics", "GET", COUNT / 100, 60_000);
    for (const { page: pageName, list, row, name, opened, back } of lists) {
      await page.clickText(pageName, ".top-links button");
      await page.waitFor(`return document.querySelector('${list} > li[aria-setsize="${COUNT}"]') !== null;`, `the ${pageName} list`, 30_000);
      const rendered = await page.execute(`return document.querySelectorAll('${list} > li:not([data-spacer])').length;`);
      check(rendered < 100, `${pageName}: the list of ${COUNT} renders ${rendered} rows`);

      const chosen = await page.executeAsync(scrollToMiddle, [list, row, name]);
      check(Number(chosen.place) > COUNT / 2 - 150, `${pageName}: halfway down, the row says where it stands (${chosen.place} of ${COUNT})`);
      await page.clickText(chosen.name, row);
      await page.waitFor(`return document.querySelector('${opened}')?.getAttribute('aria-label') === arguments[0];`, `${chosen.name} open`, 15_000, [chosen.name]);
      await page.screenshot(`${pageName === "Topics" ? "topic" : "conversation"}-open`);
      await page.clickText(...back);
      await page.waitFor(`return document.querySelector('${list}')?.getClientRects().length > 0;`, `the ${pageName} list again`, 15_000);
      const after = await page.execute(
        `const focused = document.activeElement;
         return { name: focused.matches('${row}') ? focused.querySelector('${name}').textContent : focused.tagName, scrollTop: document.querySelector('${list}').scrollTop };`,
      );
      check(after.name === chosen.name, `${pageName}: on the way back the chosen row takes the focus (${after.name})`);
      check(Math.abs(after.scrollTop - chosen.scrollTop) <= 1, `${pageName}: the list is where the person left it (${after.scrollTop}, was ${chosen.scrollTop})`);
      await page.screenshot(`${pageName === "Topics" ? "topic" : "conversation"}-list-again`);
    }
  },
  { scenario: writeScenario(work, "long-lists", scenario), signedIn: true },
);
