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
// With that text unsent, signing out asks first: "1 unsent draft will be
// discarded". Cancel keeps the text in its composer; confirming signs out,
// and after the next sign-in the composer is empty.
//
// The pane and the question are looked at as a person would, at the
// window's smallest and default sizes: in English with the light theme, and
// in Chinese with the dark one (the theme is chosen when the program starts,
// so that is a second run).
//
// A third run goes between accounts: the person types in a topic without
// sending, the stored session is replaced by another account's, which sees
// nothing of it, and then by a new session of the first account; once the
// service confirms that account, the text is back in the topic's composer.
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
    signOut: "Sign out",
    question: "Sign out?",
    unsent: "1 unsent draft will be discarded.",
    cancel: "Cancel",
    discard: "Discard and sign out",
    signInTitle: "Sign in to ORVEK",
    getCode: "Get sign-in code",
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
    signOut: "退出登录",
    question: "要退出登录吗？",
    unsent: "1 条未发送的草稿将被丢弃。",
    cancel: "取消",
    discard: "丢弃并退出登录",
    signInTitle: "登录 ORVEK",
    getCode: "获取登录码",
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

    // Signing out with that text unsent asks first; Cancel keeps it.
    await askToSignOut(page, check, say);
    await lookAt(page, check, `${label}-sign-out-question`);
    await page.clickText(say.cancel, "[role=dialog] button");
    await page.waitFor("return document.querySelector('[role=dialog]') === null;", "the question to close", 10000);
    await openAtlas(page, say);
    const keptAfterCancel = await page.waitFor("return document.querySelector('.compose-editor textarea')?.value;", "Atlas's composer", 10000);
    check(keptAfterCancel === dmText, `Cancel keeps the text in its composer (${JSON.stringify(keptAfterCancel)})`);

    // Confirming discards it: after the next sign-in the composer is empty.
    await askToSignOut(page, check, say);
    await page.clickText(say.discard, "[role=dialog] button");
    await page.waitForText(say.signInTitle, 15000);
    check(fake.requests("/v1/auth/session", "DELETE").length === 1, "the sign-out reached the runtime");
    await page.clickText(say.getCode);
    await page.waitFor("return document.querySelectorAll('.top-links button').length > 0;", "the workspace after signing in again", 30000);
    await openAtlas(page, say);
    const afterSignIn = await page.waitFor(
      "const editor = document.querySelector('.compose-editor textarea'); return editor ? [editor.value] : null;",
      "Atlas's composer after signing in again",
      10000,
    );
    check(afterSignIn[0] === "", `the confirmed sign-out discarded the text (${JSON.stringify(afterSignIn[0])})`);
    check(!(await page.text()).includes(dmText), "the text is nowhere on the page");
  };
}

/** Sign out on the dashboard, with an unsent draft: the question comes, naming it. */
async function askToSignOut(page, check, say) {
  await page.clickText(say.home, ".top-links button");
  await page.waitFor("return document.querySelector('.overview-title') !== null;", "the dashboard", 10000);
  await page.clickText(say.signOut, ".overview-account-actions button");
  // The question is read, and answered, once it has come to rest: a click
  // while it moves in may miss its button.
  const question = await page.waitFor(
    `const dialog = document.querySelector('[role=dialog]');
     const moving = dialog?.parentElement?.getAnimations({ subtree: true }).some((motion) => motion.playState === "running");
     return dialog && !moving && dialog.innerText;`,
    "the sign-out question",
    10000,
  );
  check(question.includes(say.question) && question.includes(say.unsent) && question.includes("Atlas"), `the sign-out asks first (${JSON.stringify(question)})`);
}

async function openAtlas(page, say) {
  await page.clickText(say.dms, ".top-links button");
  await page.clickText("Atlas", ".room-list button");
}

/**
 * A text typed under one account, the stored session replaced by another
 * account's and then by a new session of the first: the other account sees
 * nothing of it, and the first finds it again once the service confirms it.
 */
async function accountsJourney({ page, fake, check, replaceSession }) {
  const other = { id: "usr_0b1c2d3e4f5a6b7c8d9e0f1a2b3c4d5e", name: "Bo Lindqvist" };
  const words = "OLD WORDS, typed before another account signed in.";
  const first = fake.scenario();
  const accountOf = (scenario) => scenario.routes.find((route) => route.path === "/v1/me").answer.json.user.display_name;
  const shown = (name) =>
    page.waitFor(
      "return document.querySelector('.overview-account-name')?.textContent === arguments[0];",
      `${name}'s dashboard`,
      30000,
      [name],
    );

  await page.waitFor("return document.querySelectorAll('.top-links button').length > 0;", "the workspace", 30000);
  await page.clickText("Topics", ".top-links button");
  await page.clickText(readingGroup.title, ".topic-item");
  await page.type(".topic-composer-input", words);

  // Another account's session replaces the stored one.
  const bo = structuredClone(first);
  const me = bo.routes.find((route) => route.path === "/v1/me").answer.json;
  me.actor.id = other.id;
  me.user = { ...me.user, id: other.id, display_name: other.name };
  await fake.switchScenario(bo);
  replaceSession("hmn1_other-account");
  await shown(other.name);
  check(true, "the other account's session is shown");
  await page.clickText("Topics", ".top-links button");
  await page.clickText(readingGroup.title, ".topic-item");
  const theirs = await page.waitFor(
    "const editor = document.querySelector('.topic-composer-input'); return editor ? [editor.value, document.body.innerText] : null;",
    "the other account's composer",
    10000,
  );
  check(theirs[0] === "" && !theirs[1].includes(words), "the other account sees nothing of the first account's text");
  await page.screenshot("accounts-other");

  // A new session of the first account: confirmed online, the text is back.
  await fake.switchScenario(first);
  replaceSession("hmn1_demo-again");
  await shown(accountOf(first));
  await page.clickText("Topics", ".top-links button");
  await page.clickText(readingGroup.title, ".topic-item");
  await page.waitFor(
    "return document.querySelector('.topic-composer-input')?.value === arguments[0];",
    "the first account's text back in its composer",
    15000,
    [words],
  );
  check(true, "the first account's text is back in the topic's composer");
  await page.screenshot("accounts-back");
}

const runs = [
  await runJourney("drafts", draftJourney("en", "light-en"), { scenario: scenarioFile, signedIn: true }),
  await runJourney("drafts-dark", draftJourney("zh-CN", "dark-zh"), { scenario: scenarioFile, signedIn: true, theme: "dark" }),
  await runJourney("drafts-accounts", accountsJourney, { signedIn: true }),
];
const passed = runs.reduce((sum, run) => sum + run.passed, 0);
const failed = runs.reduce((sum, run) => sum + run.failed, 0);
console.log(`drafts: ${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
