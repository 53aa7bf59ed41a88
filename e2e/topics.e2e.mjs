// Journeys of the topics page through the real program over the fake runtime:
// open a topic and read its brief and latest messages; write a reply that
// asks a participant to answer and see it land, with one post at the runtime
// carrying an idempotency key; a send answered 503 "request_unconfirmed",
// checked, and sent again with the same key; open a topic of 50 Markdown and mathematics
// messages and see it whole, its first message and one that arrives later
// shown rendered, never as written first. Then the page is looked at as a
// person would, at the window's smallest and default sizes, in English and Chinese: nothing
// scrolls sideways, long words, addresses and formulas stay inside their box.
//
// The dark theme is chosen when the program starts, so the same looks are
// taken again in a second run of the program.
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Keys, runJourney } from "./lib/harness.mjs";
import {
  afterReplyScenario, arrivingText, markdownArrivalScenario, markdownTopic, postedText, readingGroup, readingGroupDescription,
  readingGroupHistory, topicsScenario, uncertainText,
} from "./scenarios/topics.mjs";

const scenarioFile = join(mkdtempSync(join(tmpdir(), "orvek-topics-scenario-")), "scenario.json");
const scenario = topicsScenario();
writeFileSync(scenarioFile, JSON.stringify(scenario));
/** How many messages the reading group shows before the journey writes. */
const shownBefore = Math.min(50, readingGroupHistory(scenario).length);

/** Opens the topics page (its top-bar button is labelled `navLabel`) and the topic titled `title`. */
async function openTopic(page, title, navLabel = "Topics") {
  // The workspace shows once the session was read: on a busy machine that takes a while.
  await page.waitFor("return document.querySelectorAll('.top-links button').length > 0;", "the workspace", 30000);
  await page.clickText(navLabel, ".top-links button");
  await page.waitFor(
    `return [...document.querySelectorAll(".topic-item-name")].some((node) => node.textContent === arguments[0]);`,
    `the topic ${title} in the rail`,
    15000,
    [title],
  );
  await page.clickText(title, ".topic-item");
  await page.waitFor(
    `return document.querySelector(".topic-premise-title")?.textContent === arguments[0];`,
    `the brief of ${title}`,
    10000,
    [title],
  );
}

/**
 * Watches the topic's entries from now on, at every change of the page and
 * every frame, before the page paints it: for each entry that comes, when
 * it came, when its body first stood rendered whole, and when any of its
 * text first showed as written while it waited for its rendering (a waiting
 * part the page would paint).
 */
const watchFirstPaint = `
  window.firstPaint?.stop();
  // By body: what the page showed before the watch began is left out.
  const bodies = new WeakMap();
  for (const body of document.querySelectorAll(".topic-stream .topic-entry section.markdown")) bodies.set(body, { before: true });
  const look = () => {
    const now = performance.now();
    for (const body of document.querySelectorAll(".topic-stream .topic-entry section.markdown")) {
      let seen = bodies.get(body);
      if (!seen) bodies.set(body, (seen = { came: now }));
      if (seen.before || seen.rendered !== undefined) continue;
      const waiting = [...body.children].filter((part) => part.matches(".markdown-pending, .markdown-deferred"));
      if (waiting.length === 0) seen.rendered = now;
      else if (seen.written === undefined && waiting.some((part) => getComputedStyle(part).visibility !== "hidden")) seen.written = now;
    }
  };
  // Every frame looks as well, so that a change of style alone is seen.
  let frame = requestAnimationFrame(function each() {
    look();
    frame = requestAnimationFrame(each);
  });
  const observer = new MutationObserver(look);
  observer.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ["class"] });
  const entry = (sequence) => bodies.get(document.querySelector(\`.topic-entry[data-sequence="\${sequence}"] section.markdown\`));
  const stop = () => {
    observer.disconnect();
    cancelAnimationFrame(frame);
  };
  window.firstPaint = { stop, entry };`;

/**
 * Waits for the entry of `sequence` to render under the watch, then checks
 * that none of its text ever showed as written first.
 */
async function checkFirstPaint(page, check, sequence, what) {
  const seen = await page
    .waitFor("const seen = window.firstPaint.entry(arguments[0]); return seen?.rendered !== undefined && seen;", `${what} rendered`, 15000, [sequence])
    .catch(() => page.execute("return window.firstPaint.entry(arguments[0]) ?? null;", [sequence]));
  await page.execute("window.firstPaint.stop();");
  const after = (time) => (time === undefined ? "never" : `after ${Math.round(time - seen.came)} ms`);
  check(
    seen?.rendered !== undefined && seen.written === undefined,
    `${what} shows rendered at once, never as written first (rendered ${after(seen?.rendered)}, shown as written ${after(seen?.written)})`,
  );
}

/** Whether every wide thing in the stream stays within the stream's width. */
const overflowProbe = `
  const column = document.querySelector(".topic-column");
  if (!column) return ["no topic column"];
  const limit = column.getBoundingClientRect().right + 1;
  const found = [];
  for (const node of column.querySelectorAll(".markdown > *, .katex-display, pre, p")) {
    const box = node.getBoundingClientRect();
    if (box.width > 0 && box.right > limit) found.push(node.tagName + " " + (node.textContent || "").slice(0, 40));
  }
  const stage = document.querySelector(".topic-stage");
  if (stage && stage.scrollWidth > stage.clientWidth + 1) found.push("the stage scrolls sideways");
  return found.slice(0, 10);`;

/** Screenshots at both sizes, with the page's own problem check and the overflow probe. */
async function look(page, check, label) {
  for (const [width, height] of [[680, 500], [1040, 700]]) {
    await page.resize(width, height);
    // Markdown and mathematics load with the first message text; look once they show.
    await page.waitFor(
      "return document.querySelector('.topic-stream .katex') !== null && !document.querySelector('.markdown-pending');",
      "the typeset messages",
      15000,
    );
    const name = `${label}-${width}x${height}`;
    await page.screenshot(name);
    check((await page.problems()).length === 0, `${name}: the page looks whole ${JSON.stringify(await page.problems())}`);
    const overflow = await page.execute(overflowProbe);
    check(overflow.length === 0, `${name}: wide content stays in its box ${JSON.stringify(overflow)}`);
  }
}

const runs = [
  await runJourney(
    "topics",
    async ({ page, fake, check }) => {
      // Open a topic: its brief and its latest messages.
      await openTopic(page, readingGroup.title);
      await page.waitForText(readingGroupDescription(scenario));
      await page.waitFor(
        "return document.querySelectorAll('.topic-entry').length === arguments[0];",
        "the latest messages",
        15000,
        [shownBefore],
      );
      check(true, "the brief and the latest messages are shown");
      await page.screenshot("reading-group");

      // Write a reply that asks Lena to answer.
      await page.type(".topic-composer-input", "Thanks @Le");
      await page.waitFor(
        "return document.querySelector('.topic-mention-name')?.textContent === 'Lena Sørensen';",
        "the mention picker offering Lena",
      );
      check(
        (await fake.requests(`/v1/topics/${readingGroup.id}/mentions`)).length >= 1,
        "the mention was looked up at the runtime",
      );
      await page.screenshot("mention-picker");
      await page.press([Keys.enter]);
      await page.waitFor(
        "return document.querySelector('.topic-context-mention')?.textContent.includes('Lena Sørensen');",
        "the mention chip",
      );
      await page.type(".topic-composer-input", "for the notes");
      const typed = await page.execute("return document.querySelector('.topic-composer-input').value;");
      check(typed === postedText, `the composer holds the reply (${JSON.stringify(typed)})`);
      await page.press([Keys.control, Keys.enter]);

      await page.waitFor(
        "return document.querySelectorAll('.topic-entry').length === arguments[0] && document.querySelector('.topic-composer-input')?.value === '';",
        "the reply in the stream and an empty composer",
        15000,
        [shownBefore + 1],
      );
      const landed = await page.execute(
        "const last = [...document.querySelectorAll('.topic-entry')].at(-1); return [last.querySelector('.topic-entry-body').innerText, last.querySelector('.topic-reply-request')?.innerText];",
      );
      check(landed[0].trim() === postedText, `the reply landed as the last entry (${JSON.stringify(landed[0])})`);
      check(landed[1]?.includes("@Lena Sørensen") === true, `it asks Lena to reply (${landed[1]})`);

      const posts = fake.requests(`/v1/topics/${readingGroup.id}/messages`, "POST");
      check(posts.length === 1, `one post reached the runtime (${posts.length})`);
      const post = posts[0];
      const key = post?.header("idempotency-key");
      check(/^[0-9a-f]{32}$/.test(key ?? ""), `the post carries an idempotency key (${key})`);
      check(post?.json?.text === postedText, `the post's text is the reply (${JSON.stringify(post?.json)})`);
      check(post?.json?.request_reply_from === "usr_3c7e9a1b5d2f4a6c8e0b1d3f5a7c9e2b", "the post asks Lena to reply");
      await page.screenshot("reply-landed");

      // A send the runtime cannot confirm keeps the draft, read-only, until the
      // history was read again; sending again, past the duplicate warning,
      // repeats the same request with the same key.
      await fake.switchScenario(afterReplyScenario(fake.scenario()));
      await page.type(".topic-composer-input", uncertainText);
      await page.press([Keys.control, Keys.enter]);
      await page.waitForText("Send not confirmed. Check the conversation first. Draft kept.", 15000);
      const kept = await page.execute(
        "return [document.querySelector('.kept-draft')?.innerText, document.querySelector('.topic-composer-input')];",
      );
      check(kept[0]?.trim() === uncertainText && kept[1] === null, "the unconfirmed draft is kept, read-only");
      await page.screenshot("send-unconfirmed");
      await page.clickText("Check for message", ".topic-recovery-actions button");
      await page.waitForText("History updated. Compare the conversation with your draft.", 15000);
      await page.clickText("Send again…", ".topic-recovery-actions button");
      await page.waitForText("Sending again may deliver a duplicate.");
      await page.screenshot("resend-warning");
      await page.clickText("Send anyway", ".topic-dialog-actions button");
      await page.waitFor(
        "return document.querySelectorAll('.topic-entry').length === arguments[0] && !document.querySelector('.kept-draft');",
        "the resent message in the stream",
        15000,
        [shownBefore + 2],
      );
      const sent = fake.requests(`/v1/topics/${readingGroup.id}/messages`, "POST").map((request) => request.header("idempotency-key"));
      check(
        sent.length === 3 && sent[1] === sent[2] && sent[0] !== sent[1],
        `the resend repeats the unconfirmed post's key (${JSON.stringify(sent)})`,
      );

      // A topic of 50 Markdown and mathematics messages renders whole: its
      // first message shows rendered, never as written first, and the rest
      // in the turns after.
      await page.execute(watchFirstPaint);
      await openTopic(page, markdownTopic.title);
      await page.waitFor("return document.querySelectorAll('.topic-entry').length === 50;", "all 50 entries", 15000);
      const first = await page.execute("return document.querySelector('.topic-stream .topic-entry').dataset.sequence;");
      await checkFirstPaint(page, check, first, "the first message");
      const typeset = await page.waitFor(
        "const typeset = document.querySelectorAll('.topic-stream .katex').length; return typeset >= 50 && typeset;",
        "the formulas typeset",
        15000,
      );
      check(typeset >= 50, `the formulas are typeset (${typeset})`);
      const opening = await page.execute(
        "const area = document.querySelector('.topic-scroll'); return [area.scrollTop, area.scrollHeight > area.clientHeight];",
      );
      check(opening[0] === 0 && opening[1], `a topic opens at its brief, not at its end (${opening})`);
      await look(page, check, "light-en");

      // A Markdown message that arrives while the person reads the end of
      // the topic shows rendered as well, never as written first.
      await page.execute("const area = document.querySelector('.topic-scroll'); area.scrollTop = area.scrollHeight;");
      await page.execute(watchFirstPaint);
      await fake.switchScenario(markdownArrivalScenario(fake.scenario()));
      await page.execute("window.dispatchEvent(new Event('focus'));");
      await checkFirstPaint(page, check, 51, "a message that arrives");
      const arrived = await page.execute("return document.querySelector('.topic-entry[data-sequence=\"51\"] .markdown h2')?.textContent;");
      check(arrived === arrivingText.slice(3, 10), `the message that arrived shows rendered (its heading: ${arrived})`);
      await page.screenshot("markdown-arrived");

      // Reached by the keyboard, the stream shows its whole focus ring: the
      // frame draws it, above the stream's fade and outside it.
      await page.execute(`
        const area = document.querySelector(".topic-scroll");
        const controls = [...document.querySelectorAll("button, input, textarea, [tabindex='0']")]
          .filter((node) => node === area || (node.getClientRects().length > 0 && !node.disabled));
        controls[controls.indexOf(area) - 1].focus();`);
      await page.press([Keys.tab]);
      const ring = await page.execute(`
        const area = document.querySelector(".topic-scroll");
        const frame = area.parentElement;
        const drawn = getComputedStyle(frame, "::after");
        const masked = [];
        for (let node = frame; node; node = node.parentElement) {
          const style = getComputedStyle(node);
          if ((style.maskImage || style.webkitMaskImage || "none") !== "none") masked.push(node.className);
        }
        return {
          focused: document.activeElement === area,
          edges: [drawn.borderTopWidth, drawn.borderRightWidth, drawn.borderBottomWidth, drawn.borderLeftWidth],
          masked,
        };`);
      check(
        ring.focused && ring.edges.every((edge) => edge === "2px") && ring.masked.length === 0,
        `the stream's keyboard focus ring is whole, outside its fade (${JSON.stringify(ring)})`,
      );
      await page.screenshot("stream-focus-ring");
      await page.setLocale("zh-CN");
      await openTopic(page, markdownTopic.title, "话题");
      await look(page, check, "light-zh");
    },
    { scenario: scenarioFile, signedIn: true },
  ),
  await runJourney(
    "topics-dark",
    async ({ page, check }) => {
      await openTopic(page, markdownTopic.title);
      await look(page, check, "dark-en");
      await page.setLocale("zh-CN");
      await openTopic(page, markdownTopic.title, "话题");
      await look(page, check, "dark-zh");
    },
    { scenario: scenarioFile, signedIn: true, theme: "dark" },
  ),
];
const passed = runs.reduce((sum, run) => sum + run.passed, 0);
const failed = runs.reduce((sum, run) => sum + run.failed, 0);
console.log(`topics: ${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
