// The demo as `make run` serves it, through the real program: the fake
// runtime in living mode keeps what is written. A new person signs in with
// the device code, posts in a topic, replies to an inbox request from its
// topic, writes to an agent, marks a conversation read, saves an agent's
// settings and chooses the local model. Then they leave: the page is loaded
// afresh, and later they sign out and in again. Each time every write is
// still shown, read back from the runtime.
import { saveAgentSettings, showsSettings } from "./agent-steps.mjs";
import { Keys, journey, waitUntil } from "./lib/harness.mjs";
import { findElementsByValue, loadDemo, routeOf } from "./direct-scenario.mjs";

const demo = loadDemo();
const topics = routeOf(demo, "/v1/topics").answer.json.items;
const readingGroup = topics.find((topic) => topic.title.startsWith("Reading group"));
const inbox = routeOf(demo, "/v1/me/inbox").answer.json;
const [request] = inbox.items;
const requestTopic = topics.find((topic) => topic.id === request.topic_id);
const rooms = routeOf(demo, "/v1/dm").answer.json.items;
const atlasRoom = rooms.find((room) => room.other_display_name === "Atlas");
const unreadRoom = rooms.find((room) => room.other_agent_id && room.unread_count > 0 && room !== atlasRoom);
const atlas = atlasRoom.other_agent_id;

const topicPost = "Chapter 5 starts with subtyping; notes are in the shared folder.";
const reply = "I will take both issues without an owner.";
const directPost = "Please keep a summary of the release issues for Friday.";
const BASE_URL = "https://llm.demo.example/v1";
const toolbar = ".top-links button";

/** Resolves once the topic's scroll area has kept its position for three frames. */
const stillView = `
  const done = arguments[arguments.length - 1];
  const area = document.querySelector(".topic-scroll");
  let last;
  let frames = 0;
  const look = () => {
    frames = area.scrollTop === last ? frames + 1 : 0;
    last = area.scrollTop;
    if (frames >= 3) done(true);
    else requestAnimationFrame(look);
  };
  requestAnimationFrame(look);`;

/** Waits for the signed-in workspace with its top bar. */
async function workspace(page) {
  await page.waitFor("return document.querySelectorAll('.top-links button[aria-label]').length > 2;", "the workspace's top bar", 40000);
}

async function signIn(page) {
  await page.waitForText("Get sign-in code", 30000);
  await page.clickText("Get sign-in code");
  await workspace(page);
}

async function openTopic(page, title) {
  await page.clickText("Topics", toolbar);
  await page.waitFor(
    "return [...document.querySelectorAll('.topic-item-name')].some((node) => node.textContent === arguments[0]);",
    `the topic ${title} in the rail`,
    15000,
    [title],
  );
  await page.clickText(title, ".topic-item");
  await page.waitFor("return document.querySelector('.topic-premise-title')?.textContent === arguments[0];", `the brief of ${title}`, 15000, [title]);
}

async function openConversation(page, title) {
  await page.clickText("Direct messages", toolbar);
  await page.clickText(title, ".room-list button");
  await page.waitFor("return document.querySelectorAll('ol.timeline li[data-sequence]').length > 0;", `the conversation with ${title}`, 15000);
}

const entryWith = (selector) =>
  `return [...document.querySelectorAll(${JSON.stringify(selector)})].some((node) => node.textContent.includes(arguments[0]));`;

/** The inbox button names the number of pending requests. */
const inboxLabel = "document.querySelector(\".top-links button[aria-label^='Inbox']\")?.getAttribute('aria-label') ?? ''";
const pendingLabel = `return ${inboxLabel};`;

async function openModel(page) {
  await page.click("button[aria-label='ORVEK · Dashboard']");
  await page.click("[data-cell='model']", 15000);
  await page.find(".model-configuration");
}

// A click on the dialog's close button is sometimes lost by the web view on
// a busy machine, so it is made again until the dialog is gone.
async function closeModel(page) {
  await waitUntil(
    async () => {
      if (!(await page.execute("return !!document.querySelector('.model-configuration');"))) return true;
      await page.execute("document.querySelector('.kit-dialog-header button')?.click();");
      return page.waitFor("return !document.querySelector('.model-configuration');", "the model dialog to close", 3000).catch(() => false);
    },
    "the model dialog to close",
    20000,
  );
}

/** Whether the page script `body` comes true within 15 seconds. */
const becomes = (page, body, what, args = []) => page.waitFor(body, what, 15000, args).then(Boolean, () => false);

/** Every write of the journey, as the page shows it after reading it back. */
async function writesShown(page, check, when) {
  await openTopic(page, readingGroup.title);
  check(await becomes(page, entryWith(".topic-entry"), "the topic post", [topicPost]), `${when}: the topic post is shown`);
  await openTopic(page, requestTopic.title);
  check(await becomes(page, entryWith(".topic-entry"), "the reply", [reply]), `${when}: the reply to the request is shown`);
  check(
    await becomes(page, `return /4 pending requests/.test(${inboxLabel});`, "the inbox count"),
    `${when}: the answered request is no longer pending (${await page.execute(pendingLabel)})`,
  );
  await openConversation(page, "Atlas");
  check(await becomes(page, entryWith("ol.timeline li"), "the direct message", [directPost]), `${when}: the direct message is shown`);
  await openConversation(page, unreadRoom.other_display_name);
  check(!(await page.text()).includes("Mark as read"), `${when}: the conversation marked read has nothing unread`);
  await page.clickText("Devices", toolbar);
  await page.click(`#device-${atlas}`, 15000);
  check(await becomes(page, showsSettings, "the saved settings", ["Atlas Prime", "12"]), `${when}: the agent's saved settings are shown`);
  await openModel(page);
  check((await page.execute("return document.querySelector('.model-configuration').innerText;")).includes("demo-large"), `${when}: the chosen model is shown`);
  await closeModel(page);
  await page.screenshot(`${when}-home`);
}

await journey(
  "living-demo",
  async ({ page, fake, check }) => {
    findElementsByValue(page);
    await signIn(page);
    check(true, "the demo signs in with the device code");

    // A post in a topic.
    await openTopic(page, readingGroup.title);
    await page.type(".topic-composer-input", topicPost);
    await page.press([Keys.control, Keys.enter]);
    await page.waitFor(entryWith(".topic-entry"), "the post in the topic", 15000, [topicPost]);
    check(fake.requests(`/v1/topics/${readingGroup.id}/messages`, "POST").length === 1, "the post reached the runtime once");
    await page.screenshot("topic-post");

    // A reply to an inbox request, from the request's topic.
    check(await becomes(page, `return /5 pending requests/.test(${inboxLabel});`, "the inbox count"), "the inbox starts with five pending requests");
    await page.clickText("Inbox", toolbar);
    await page.clickText(request.preview.slice(0, 30), ".record-list button");
    await page.waitFor("return document.querySelector('.topic-premise-title')?.textContent === arguments[0];", "the request's topic", 15000, [requestTopic.title]);
    // The topic glides to the request; its reply button is clicked once it is there.
    await page.waitFor("return document.querySelector(`[data-message-id='${arguments[0]}'][data-highlighted]`) !== null;", "the request highlighted", 15000, [request.message_id]);
    await page.executeAsync(stillView);
    await page.click(`[data-message-id="${request.message_id}"] button[aria-label^="Reply"]`, 15000);
    await page.type(".topic-composer-input", reply);
    await page.press([Keys.control, Keys.enter]);
    await page.waitFor(entryWith(".topic-entry"), "the reply in the topic", 15000, [reply]);
    const [sent] = fake.requests(`/v1/topics/${requestTopic.id}/messages`, "POST");
    check(sent?.json?.reply_to === request.message_id, `the reply names the request (${JSON.stringify(sent?.json)})`);
    await page.waitFor(`return /4 pending requests/.test(${inboxLabel});`, "the inbox to count one request less", 20000);
    check(true, "the answered request leaves the inbox");
    await page.screenshot("inbox-reply");

    // A message to an agent.
    await openConversation(page, "Atlas");
    await page.type(".compose-editor textarea", directPost);
    await page.press([Keys.control, Keys.enter]);
    await page.waitFor(entryWith("ol.timeline li"), "the message in the conversation", 15000, [directPost]);
    check(await page.execute("return document.querySelector('.compose-editor textarea').value === '';"), "the editor is empty again");
    await page.screenshot("direct-post");

    // A conversation marked read.
    await openConversation(page, unreadRoom.other_display_name);
    await page.clickText("Mark as read");
    const [mark] = await fake.waitForRequests(`/v1/conversations/${unreadRoom.id}/read`, "PUT");
    check(typeof mark?.json?.sequence === "number", `the read mark reached the runtime (${mark?.body})`);
    await page.waitForNoText("Mark as read", 15000);
    check(true, "nothing is left unread in the conversation");

    // An agent's settings.
    await page.clickText("Devices", toolbar);
    await page.click(`#device-${atlas}`, 15000);
    await saveAgentSettings(page, { name: "Atlas", context: 20 }, { name: "Atlas Prime", context: 12 });
    await page.waitForText("Settings saved.", 15000);
    check(true, "the agent's settings are saved");
    await page.screenshot("settings-saved");

    // The local model: a provider by hand, its list, a model, saved and tested.
    await openModel(page);
    await page.type(".model-configuration input[type='url']", BASE_URL);
    await page.type(".model-configuration input[type='password']", "sk-demo-key");
    await page.clickText("Get model list");
    await page.waitForText("Choose a returned model", 15000);
    await page.clickText("Select a returned model");
    await page.clickText("Demo Large · demo-large", "[role=option]");
    await page.clickText("Save and apply");
    await page.waitForText("Local model settings saved.", 15000);
    await page.clickText("Test current model");
    await page.waitForText("Last request succeeded", 15000);
    check(true, "the local model is saved and tested");
    await page.screenshot("model-saved");
    await closeModel(page);

    // Leaving: the page loaded afresh reads everything from the runtime.
    await page.execute("location.reload();");
    await workspace(page);
    await writesShown(page, check, "reloaded");

    // Signing out and in again in the same run.
    await page.click("button[aria-label='ORVEK · Dashboard']");
    await page.clickText("Sign out");
    await signIn(page);
    check(fake.requests("/v1/auth/session", "DELETE").length === 1, "the sign-out reached the runtime");
    await writesShown(page, check, "signed-in-again");
  },
  { living: true },
);
