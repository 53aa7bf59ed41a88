// Direct conversations through the real program over the fake runtime:
// open the conversation with an agent and send (one post, with an
// idempotency key); a send whose answer cannot be confirmed (503
// "request_unconfirmed") keeps the draft read-only, the check finds the
// message in the re-read history, and clearing the draft leaves exactly one
// post of it in the runtime's record. Then the page is looked at in both
// languages at the window's smallest and default sizes: nothing scrolls
// sideways, and a long word, a long address and a wide formula stay inside
// their message.
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
  accountOf, agentConversationOf, agentMessage, findElementsByValue, historyOf, historyPath, historyRoute, loadDemo, ownMessage,
  stressText, writeScenario,
} from "./direct-scenario.mjs";
import { journey } from "./lib/harness.mjs";
import { lookAround } from "./direct-look.mjs";

const base = loadDemo();
const account = accountOf(base);
const room = agentConversationOf(base);
const conversation = room.id;
const agent = { id: room.other_agent_id, name: room.other_display_name };
const opening = historyOf(base, conversation);
const lastSequence = opening.reduce((last, item) => Math.max(last, item.sequence), 0);
const stress = agentMessage(conversation, agent, lastSequence + 1, stressText, 1);
const first = "Thanks, Atlas. Please keep the estimate in the release notes.";
const second = "Did the second message arrive?";
const firstEcho = ownMessage(conversation, account, lastSequence + 2, first, 2);
const secondStored = ownMessage(conversation, account, lastSequence + 3, second, 3);

// The first post is confirmed by its echo; the second gets an answer that
// is no echo of it, which the bridge reports as 503 "request_unconfirmed".
const scenario = structuredClone(base);
scenario.routes.unshift(
  historyRoute(conversation, [...opening, stress]),
  { method: "POST", path: historyPath(conversation), answers: [{ json: firstEcho }, { json: { ok: true } }] },
);
// What the runtime says once the second message turns out to be delivered.
const delivered = structuredClone(base);
delivered.routes.unshift(historyRoute(conversation, [...opening, stress, firstEcho, secondStored]));

const work = mkdtempSync(join(tmpdir(), "orvek-direct-"));
const title = room.other_display_name;

await journey(
  "direct",
  async ({ page, fake, check }) => {
    findElementsByValue(page);
    await page.clickText("Direct messages", ".top-links button");
    await page.clickText(title, ".room-list button");
    await page.waitFor("return document.querySelectorAll('ol.timeline li[data-sequence]').length > 0;", "the conversation's messages");
    await page.waitForText("Donaudampfschifffahrts");
    check(
      await page.execute("return document.activeElement === document.querySelector('.conversation-detail');"),
      "opening the conversation moves the focus to it",
    );

    // Send, and see the message land.
    await page.type(".compose-editor textarea", first);
    await page.press(["\uE009", "\uE007"]);
    const [post] = await fake.waitForRequests(historyPath(conversation), "POST");
    await page.waitFor(
      `return [...document.querySelectorAll('ol.timeline li')].some((row) => row.textContent.includes(arguments[0]));`,
      "the sent message in the timeline",
      10000,
      [first],
    );
    check(post.json?.text === first, `the post carries the text (${JSON.stringify(post.json)})`);
    check(/^[0-9a-f]{32}$/.test(post.header("idempotency-key") ?? ""), "the post carries an idempotency key");
    check(
      await page.execute("return document.querySelector('.compose-editor textarea').value === '';"),
      "the editor is empty again",
    );

    // A send whose outcome is not known keeps the draft on screen, read-only.
    await page.type(".compose-editor textarea", second);
    await page.press(["\uE009", "\uE007"]);
    await page.waitForText("Send not confirmed. Check the conversation first. Draft kept.");
    check(
      await page.execute("return !document.querySelector('.compose-editor') && document.querySelector('.kept-draft')?.textContent === arguments[0];", [second]),
      "the draft stays, read-only, as a quote",
    );
    await page.screenshot("send-unconfirmed");

    // The runtime did deliver it: the check finds it in the re-read history.
    await fake.switchScenario(delivered);
    await page.clickText("Check for message");
    await page.waitForText("History updated. Compare the conversation with your draft.");
    check(
      await page.execute(
        "return [...document.querySelectorAll('ol.timeline li')].some((row) => row.textContent.includes(arguments[0]));",
        [second],
      ),
      "the re-read history shows the message",
    );
    await page.screenshot("send-checked");
    await page.clickText("Clear delivered draft");
    await page.waitFor("return !document.querySelector('.kept-draft') && !!document.querySelector('.compose-editor textarea');", "the editor back");
    const posts = fake.requests(historyPath(conversation), "POST").filter((request) => request.json?.text === second);
    check(posts.length === 1, `the runtime recorded exactly one post of the message (${posts.length})`);

    await lookAround(page, check, { light: true, title });
  },
  { scenario: writeScenario(work, "direct", scenario), signedIn: true },
);
