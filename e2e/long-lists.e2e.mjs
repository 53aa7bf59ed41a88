// Long lists through the real program over the fake runtime: 2,000 direct
// conversations and 2,000 topics (the most the program reads). Each list
// renders only the rows near its visible part, every row saying where it
// stands of how many, and the layout the person gets holds together: the
// rows and the room kept for the others stand one after another, that room
// is about as tall as the rows it stands for, and scrolling on while the
// window of rows moves keeps the row at the top of the view in its place.
// In the narrow window, which hides a list while one of its rows is open, a
// row chosen halfway down takes the focus again on the way back, and the
// list shows where the person left it.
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

/**
 * Scrolls the list from its middle in `steps` steps of `delta` pixels, two
 * frames apart, and answers what the layout showed: the rows of the view's
 * top that did not stay where the scroll put them, the places where two
 * neighbouring items of the list do not stand one after the other (with
 * the list's own spacing between them), the room kept for rows that is not
 * about as tall as they are, the list's height against that of its rows,
 * and how often the window of rendered rows moved.
 */
const walkLayout = `
  const [listCss, count, steps, delta] = arguments;
  const done = arguments[arguments.length - 1];
  const list = document.querySelector(listCss);
  const items = () => [...list.children];
  const place = (item) => Number(item.getAttribute("aria-posinset"));
  const box = (item) => item.getBoundingClientRect();
  const viewTop = () => box(list).top + list.clientTop;
  const rows = () => items().filter((item) => !item.hasAttribute("data-spacer"));
  const measured = [];
  const faults = { anchor: [], neighbours: [], room: [] };
  // The distance from one row to the next, from rendered neighbours.
  const pitch = () => {
    const near = rows();
    const steps = near.slice(1).map((row, i) => place(row) - place(near[i]) === 1 ? box(row).top - box(near[i]).top : undefined).filter((d) => d !== undefined);
    steps.sort((a, b) => a - b);
    return steps[Math.floor(steps.length / 2)];
  };
  const look = () => {
    const all = items();
    const spacing = [];
    for (let i = 1; i < all.length; i += 1) spacing.push(Math.round(box(all[i]).top - box(all[i - 1]).bottom));
    if (new Set(spacing).size > 1) faults.neighbours.push(spacing.join(","));
    const each = pitch();
    all.forEach((item, i) => {
      if (!item.hasAttribute("data-spacer")) return;
      const before = i > 0 ? place(all[i - 1]) : 0;
      const after = i + 1 < all.length ? place(all[i + 1]) : count + 1;
      const standsFor = after - before - 1;
      const height = box(item).height;
      if (!(height > 0.7 * standsFor * each && height < 1.3 * standsFor * each)) faults.room.push(Math.round(height) + " px for " + standsFor + " rows of " + Math.round(each));
    });
    measured.push(each);
  };
  list.scrollTop = (list.scrollHeight - list.clientHeight) / 2;
  let firsts = new Set();
  let step = 0;
  // A fault in a frame's callback answers at once, instead of leaving the
  // walk to time out with nothing said.
  const frames = (then) =>
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        try {
          then();
        } catch (error) {
          done({ ...faults, error: String(error) });
        }
      }),
    );
  // The jump to the middle renders its rows in a later turn, which a busy
  // machine can push past two frames: the walk starts once rows show in the
  // view, and says so if they never do.
  const settled = (then, tries = 0) =>
    frames(() => {
      if (rows().some((row) => box(row).top >= viewTop())) then();
      else if (tries < 100) settled(then, tries + 1);
      else done({ ...faults, error: "no row showed in the view after the jump to the middle" });
    });
  const next = () => {
    look();
    firsts.add(place(rows()[0]));
    if (step === steps) {
      const each = measured.sort((a, b) => a - b)[Math.floor(measured.length / 2)];
      done({ ...faults, height: list.scrollHeight, rowsHeight: Math.round(count * each), moves: firsts.size - 1 });
      return;
    }
    step += 1;
    const anchor = rows().find((row) => box(row).top >= viewTop());
    const [at, top] = [place(anchor), box(anchor).top];
    list.scrollTop += delta;
    frames(() => {
      const again = list.querySelector('[aria-posinset="' + at + '"]');
      const now = again ? box(again).top : NaN;
      if (!(Math.abs(now - (top - delta)) <= 1)) faults.anchor.push("row " + at + " at " + Math.round(now) + " instead of " + Math.round(top - delta));
      next();
    });
  };
  settled(next);`;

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

      const walked = await page.executeAsync(walkLayout, [list, COUNT, 60, 61]);
      check(walked.error === undefined, `${pageName}: the walk through the list ran to its end (${walked.error ?? ""})`);
      check(walked.moves > 2, `${pageName}: scrolling on moves the window of rendered rows (${walked.moves} times)`);
      check(walked.anchor.length === 0, `${pageName}: the row at the top of the view stays where the scroll puts it (${walked.anchor.slice(0, 3).join("; ")})`);
      check(walked.neighbours.length === 0, `${pageName}: rows and the room of the others stand one after another (${walked.neighbours.slice(0, 2).join(" / ")})`);
      check(walked.room.length === 0, `${pageName}: the room kept for rows is about as tall as they are (${walked.room.slice(0, 3).join("; ")})`);
      check(
        Math.abs(walked.height - walked.rowsHeight) < 0.3 * walked.rowsHeight,
        `${pageName}: the list is about as tall as its ${COUNT} rows (${walked.height} px, rows ${walked.rowsHeight} px)`,
      );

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
