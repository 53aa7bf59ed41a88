// The inbox through the real program over the fake runtime: the first page
// of requests, "Next page" to the second (the cursor goes to the runtime,
// the focus to the heading), and a request opened from it: the topics page
// shows its topic with that message highlighted. Then the inbox is looked at
// in both languages at the window's smallest and default sizes.
import { journey } from "./lib/harness.mjs";
import { findElementsByValue, loadDemo, routeOf } from "./direct-scenario.mjs";
import { lookAtInbox } from "./direct-look.mjs";

const demo = loadDemo();
const firstPage = routeOf(demo, "/v1/me/inbox").answer.json;
const secondTarget = `/v1/me/inbox?limit=25&cursor=${encodeURIComponent(firstPage.next_cursor)}`;
const secondPage = routeOf(demo, secondTarget)?.answer.json;

await journey(
  "inbox",
  async ({ page, fake, check }) => {
    findElementsByValue(page);
    check(firstPage.has_more === true && secondPage?.items?.length > 0, "the scenario has a second inbox page");
    const [request] = secondPage.items;
    await page.clickText("Inbox", ".top-links button");
    await page.waitForText(firstPage.items[0].topic_title);
    const firstState = await page.execute(`
      const heading = document.querySelector("h1");
      const button = (text) => [...document.querySelectorAll("nav button")].find((node) => node.textContent.includes(text));
      return { focus: document.activeElement === heading, previous: button("Previous page")?.disabled, next: button("Next page")?.disabled };`);
    check(firstState.focus, "the inbox starts with the focus on its heading");
    check(firstState.previous === true && firstState.next === false, `the first page offers only the next page (${JSON.stringify(firstState)})`);
    await page.screenshot("first-page");

    await page.clickText("Next page");
    await page.waitForText(request.preview.split("\n")[0]);
    const asked = fake.requests("/v1/me/inbox").map((entry) => entry.target);
    check(asked.includes(secondTarget), `the second page is read with the cursor (${asked.at(-1)})`);
    check(
      await page.waitFor("return document.activeElement === document.querySelector('h1');", "the focus on the heading"),
      "the second page starts with the focus on its heading",
    );
    await page.screenshot("second-page");

    // Opening a request lands on its topic with the message highlighted
    // (the flash lasts 1.6 s, so the page itself notes that it happened).
    await page.execute(`
      window.__highlighted = false;
      new MutationObserver(() => {
        if (document.querySelector('[data-message-id="${request.message_id}"][data-highlighted="true"]')) window.__highlighted = true;
      }).observe(document.body, { subtree: true, childList: true, attributes: true });`);
    await page.clickText(request.preview.split("\n")[0].slice(0, 30), ".record-list button");
    await page.waitForText(request.topic_title);
    check(
      Boolean(await page.waitFor("return window.__highlighted;", "the requested message highlighted", 15000).catch(() => false)),
      "the topic opens with the requested message highlighted",
    );
    await page.screenshot("opened-request");

    await lookAtInbox(page, check, "light");
  },
  { signedIn: true },
);
