// A typed message is never lost, through the real program over the fake
// runtime: the runtime refuses the first post in a topic with 404
// "not_found", so the topic leaves the rail and its pane says it is no
// longer available; the text the person typed stays on that pane, read-only,
// with a button that copies it. "Check access" brings the topic back with
// the text in its composer, and sending it again, now answered with the
// message, leaves exactly one more post at the runtime and the message once
// in the stream.
//
// The person may leave that pane: after opening another topic and the
// dashboard, the gone topic is still found under "Kept drafts" at the foot of
// the rail, and opening it shows the text again, to copy.
//
// A direct conversation behaves the same: the runtime refuses the post to
// Atlas with 404 "not_found", so the conversation leaves the list and its
// text stays on the pane, is found again under the list after another
// conversation was opened, and comes back with it.
//
// The pane is looked at as a person would, at the window's smallest and
// default sizes: in English with the light theme, and in Chinese with the
// dark one (the theme is chosen when the program starts, so that is a
// second run).
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { demoScenario, Keys, runJourney } from "./lib/harness.mjs";
import { ownMessage, readingGroup } from "./scenarios/topics.mjs";

const typed = "Before Thursday: the chapter 5 exercises are done, and I left questions on the proof of progress next to each one.";
const postsPath = `/v1/topics/${readingGroup.id}/messages`;
/** The demo's direct conversation with the agent Atlas. */
const atlasPostsPath = "/v1/dm/conv_5a8d1b4e7c0f3a6d9b2e5c8f1a4d7b0e/messages";

/**
 * The demo scenario whose first post in the reading group is refused as
 * gone and the second recorded, and whose posts to Atlas are refused as gone.
 */
function draftsScenario() {
  const scenario = JSON.parse(readFileSync(demoScenario, "utf8"));
  scenario.routes.unshift(
    {
      method: "POST",
      path: postsPath,
      answers: [{ status: 404, error_code: "not_found" }, { json: ownMessage(scenario, 1, typed) }],
    },
    { method: "POST", path: atlasPostsPath, answer: { status: 404, error_code: "not_found" } },
  );
  return scenario;
}

const scenarioFile = join(mkdtempSync(join(tmpdir(), "orvek-drafts-scenario-")), "scenario.json");
writeFileSync(scenarioFile, JSON.stringify(draftsScenario()));

const dmText = "Atlas, please keep the estimate for the parser in the release notes.";

const words = {
  en: {
    dms: "Direct messages",
    topics: "Topics",
    home: "Dashboard",
    backToTopics: "Back to topics",
    backToDMs: "Back to conversations",
    gone: "This conversation is no longer available.",
    copy: "Copy draft",
    copied: ["Copied.", "Could not copy automatically. Select the text and copy it."],
    checkAccess: "Check access",
    notSent: "Message not sent. Sending isn’t allowed here. Draft kept.",
  },
  "zh-CN": {
    dms: "私信",
    topics: "话题",
    home: "总览",
    backToTopics: "返回话题",
    backToDMs: "返回会话",
    gone: "此会话已不可用。",
    copy: "复制草稿",
    copied: ["已复制。", "无法自动复制。请选中文本后手动复制。"],
    checkAccess: "检查访问权限",
    notSent: "消息未发送。此处不允许发送。草稿已保留。",
  },
};

/** Screenshots of what is shown at both window sizes, with the page's own problem check. */
async function lookAt(page, check, label) {
  for (const [width, height] of [[680, 500], [1040, 700]]) {
    await page.resize(width, height);
    const name = `${label}-${width}x${height}`;
    await page.screenshot(name);
    const problems = await page.problems();
    check(problems.length === 0, `${name}: the pane looks whole ${JSON.stringify(problems)}`);
  }
}

/** Copies the kept text on the pane inside `pane` and waits for the outcome. */
async function copyKept(page, check, say, pane, text, room) {
  const shown = await page.waitFor(
    "return document.querySelector(arguments[0] + ' .unsent-draft .kept-draft')?.innerText;",
    `${room}'s kept text on its pane`,
    10000,
    [pane],
  );
  check(shown.trim() === text, `${room}'s kept text is on its pane again (${JSON.stringify(shown)})`);
  await page.clickText(say.copy, `${pane} .unsent-draft button`);
  await page.waitFor(
    "return arguments[1].includes(document.querySelector(arguments[0] + ' .unsent-draft [role=status]')?.textContent);",
    `the copy's outcome on ${room}'s pane`,
    10000,
    [pane, say.copied],
  );
  check(true, `${room}'s kept text can be copied again`);
}

/**
 * The gone room `title` is listed under "Kept drafts" below the list in
 * `column`: looked at with nothing open at both sizes (a narrow window shows
 * the list alone after `back`), then opened from there.
 */
async function findKept(page, check, say, column, title, back, label) {
  const keptRow = `${column} .kept-rooms .kept-room`;
  await page.waitFor(
    "return [...document.querySelectorAll(arguments[0])].some((node) => node.innerText.includes(arguments[1]));",
    `${title} under the kept drafts`,
    15000,
    [keptRow, title],
  );
  check(true, `${title} is found under the kept drafts`);
  await page.resize(680, 500);
  await page.clickText(back);
  await page.waitFor("return document.querySelector(arguments[0])?.getClientRects().length > 0;", "the list alone", 10000, [keptRow]);
  await lookAt(page, check, label);
  await page.clickText(title, keptRow);
}

/** "Check access" on the pane inside `pane` brings the room back with `text` in its `editor`. */
async function checkAccess(page, check, say, pane, editor, text, room) {
  await page.clickText(say.checkAccess, `${pane} button`);
  await page.waitFor(
    "return document.querySelector(arguments[0])?.value === arguments[1];",
    `${room} back with the draft in its composer`,
    15000,
    [editor, text],
  );
  check(true, `${room} is back with the draft in its composer`);
}

/** The whole journey in one language; `label` names its screenshots. */
function draftJourney(locale, label) {
  const say = words[locale];
  return async ({ page, fake, check }) => {
    const workspace = () => page.waitFor("return document.querySelectorAll('.top-links button').length > 0;", "the workspace", 30000);
    await workspace();
    // The language is chosen before anything is typed: choosing it reloads the page.
    if (locale !== "en") {
      await page.setLocale(locale);
      await workspace();
    }
    await page.clickText(say.topics, ".top-links button");
    await page.waitFor(
      `return [...document.querySelectorAll(".topic-item-name")].some((node) => node.textContent === arguments[0]);`,
      "the reading group in the rail",
      15000,
      [readingGroup.title],
    );
    await page.clickText(readingGroup.title, ".topic-item");
    await page.waitFor("return document.querySelector('.topic-composer-input') !== null;", "the composer", 10000);

    // The first send is refused: the topic goes, the text stays.
    await page.type(".topic-composer-input", typed);
    await page.press([Keys.control, Keys.enter]);
    await page.waitForText(say.gone, 15000);
    const pane = await page.execute(
      "return [document.querySelector('.unsent-draft .kept-draft')?.innerText, document.querySelector('.topic-composer-input'), [...document.querySelectorAll('.topic-item-name')].map((node) => node.textContent)];",
    );
    check(pane[0]?.trim() === typed, `the unsent text is on the pane (${JSON.stringify(pane[0])})`);
    check(pane[1] === null, "it is read-only there");
    check(!pane[2].includes(readingGroup.title), "the topic left the rail");
    check(fake.requests(postsPath, "POST").length === 1, "one post was refused");
    await page.clickText(say.copy, ".unsent-draft button");
    await page.waitFor(
      "return arguments[0].includes(document.querySelector('.unsent-draft [role=status]')?.textContent);",
      "the copy's outcome",
      10000,
      [say.copied],
    );
    check(true, "the copy button answers");
    await lookAt(page, check, `${label}-unavailable`);

    // Another topic, then the dashboard; the kept text is found again from the topics.
    await page.click(".topic-list .topic-item");
    await page.waitFor("return document.querySelector('.topic-composer-input') !== null;", "another topic's composer", 10000);
    await page.clickText(say.home, ".top-links button");
    await page.waitFor("return document.querySelector('.overview-title') !== null;", "the dashboard", 10000);
    await page.clickText(say.topics, ".top-links button");
    await findKept(page, check, say, ".topic-rail", readingGroup.title, say.backToTopics, `${label}-kept-topics`);
    await copyKept(page, check, say, ".topic-stage", typed, "the topic");
    await page.screenshot(`${label}-kept-topic-open`);

    // Check access brings the topic back, with the text in its composer.
    await checkAccess(page, check, say, ".topic-empty-actions", ".topic-composer-input", typed, "the topic");
    await page.waitForText(say.notSent);
    await page.screenshot(`${label}-back`);

    // Sent again, it lands once.
    await page.click(".topic-composer-input");
    await page.press([Keys.control, Keys.enter]);
    await page.waitFor(
      "return document.querySelector('.topic-composer-input')?.value === '' && [...document.querySelectorAll('.topic-entry-body')].some((node) => node.innerText.trim() === arguments[0]);",
      "the message in the stream and an empty composer",
      15000,
      [typed],
    );
    const shown = await page.execute(
      "return [...document.querySelectorAll('.topic-entry-body')].filter((node) => node.innerText.trim() === arguments[0]).length;",
      [typed],
    );
    check(shown === 1, `the message shows once (${shown})`);
    const posts = fake.requests(postsPath, "POST");
    check(posts.length === 2, `exactly one more post reached the runtime (${posts.length} in all)`);
    check(posts[1]?.json?.text === typed, `it carries the typed text (${JSON.stringify(posts[1]?.json?.text)})`);
    check(/^[0-9a-f]{32}$/.test(posts[1]?.header("idempotency-key") ?? ""), "it carries an idempotency key");
    await page.screenshot(`${label}-sent`);

    // The same in a direct conversation with an agent.
    await page.clickText(say.dms, ".top-links button");
    await page.clickText("Atlas", ".room-list button");
    await page.type(".compose-editor textarea", dmText);
    await page.press([Keys.control, Keys.enter]);
    await page.waitForText(say.gone, 15000);
    const kept = await page.execute("return document.querySelector('.conversation-detail .unsent-draft .kept-draft')?.innerText;");
    check(kept?.trim() === dmText, `the direct conversation's unsent text is on its pane (${JSON.stringify(kept)})`);
    check(fake.requests(atlasPostsPath, "POST").length === 1, "its one post was refused");
    await lookAt(page, check, `${label}-dm-unavailable`);
    // Another conversation; the kept text is found again below the list.
    await page.execute(
      "[...document.querySelectorAll('.room-list button')].find((node) => !node.innerText.includes('Atlas'))?.click();",
    );
    await page.waitFor("return document.querySelector('.compose-editor textarea') !== null;", "another conversation's composer", 10000);
    await findKept(page, check, say, ".conversation-roster", "Atlas", say.backToDMs, `${label}-kept-dms`);
    await copyKept(page, check, say, ".conversation-detail", dmText, "the direct conversation");
    await page.screenshot(`${label}-kept-dm-open`);
    await checkAccess(page, check, say, ".conversation-detail", ".compose-editor textarea", dmText, "the direct conversation");
  };
}

const runs = [
  await runJourney("drafts", draftJourney("en", "light-en"), { scenario: scenarioFile, signedIn: true }),
  await runJourney("drafts-dark", draftJourney("zh-CN", "dark-zh"), { scenario: scenarioFile, signedIn: true, theme: "dark" }),
];
const passed = runs.reduce((sum, run) => sum + run.passed, 0);
const failed = runs.reduce((sum, run) => sum + run.failed, 0);
console.log(`drafts: ${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
