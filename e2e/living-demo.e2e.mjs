// The demo as `make run` serves it, through the real program: the fake
// runtime in living mode keeps what is written and answers like the
// service. A new person signs in with the device code, posts in a topic,
// finds the inbox newest first on one page, replies to an inbox request
// from its topic, looks a mention up by part of a name and asks Atlas to
// reply, writes to Atlas (online, replying automatically: it prepares and
// sends a reply each time), marks a conversation read, saves an agent's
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
const secondInboxPage = routeOf(demo, `/v1/me/inbox?limit=25&cursor=${inbox.next_cursor}`).answer.json;
const inboxItems = [...inbox.items, ...secondInboxPage.items];
const [request] = inbox.items;
const requestTopic = topics.find((topic) => topic.id === request.topic_id);
const rooms = routeOf(demo, "/v1/dm").answer.json.items;
const atlasRoom = rooms.find((room) => room.other_display_name === "Atlas");
const unreadRoom = rooms.find((room) => room.other_agent_id && room.unread_count > 0 && room !== atlasRoom);
const atlas = atlasRoom.other_agent_id;

const topicPost = "Chapter 5 starts with subtyping; notes are in the shared folder.";
const reply = "I will take both issues without an owner.";
const directPost = "Please keep a summary of the release issues for Friday.";
const askingAtlas = "which issues are still without an owner?";
// Atlas's automatic replies say that they are the demo's.
const automaticReply = "automatic reply from Atlas in the ORVEK demo";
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

/** The names the mention picker offers, once its lookup has settled on `names`. */
async function mentionsOffer(page, names) {
  const offered = "return JSON.stringify([...document.querySelectorAll('.topic-mention-name')].map((node) => node.textContent));";
  const shown = await page
    .waitFor(`${offered.slice(0, -1)} === arguments[0];`, `the mention picker offering ${names}`, 10000, [JSON.stringify(names)])
    .then(() => JSON.stringify(names), () => page.execute(offered));
  return shown;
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

    // The inbox: the newest request first, all five on one page of 25.
    check(await becomes(page, `return /5 pending requests/.test(${inboxLabel});`, "the inbox count"), "the inbox starts with five pending requests");
    await page.clickText("Inbox", toolbar);
    check(await becomes(page, "return document.querySelectorAll('.record-list time').length === 5;", "the five requests"), "the inbox shows all five requests");
    const listed = await page.execute(
      "return { dates: [...document.querySelectorAll('.record-list time')].map((node) => node.dateTime), pages: document.querySelector('section.page nav') !== null };",
    );
    const newestFirst = inboxItems.map((item) => Date.parse(item.created_at)).sort((a, b) => b - a);
    check(
      JSON.stringify(listed.dates.map((date) => Date.parse(date))) === JSON.stringify(newestFirst),
      `the inbox lists the newest request first (${listed.dates.join(", ")})`,
    );
    check(!listed.pages, "all five requests stand on the first page, with no other page to go to");
    const inboxReads = fake.requests("/v1/me/inbox").map((entry) => entry.target);
    check(
      inboxReads.every((target) => target === "/v1/me/inbox?limit=25"),
      `the inbox is read 25 requests to a page (${[...new Set(inboxReads)].join(", ")})`,
    );
    await page.screenshot("inbox-newest-first");

    // A reply to an inbox request, from the request's topic.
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

    // A mention looked up by part of a name offers only the names that hold
    // it; Atlas, asked to reply, prepares its reply and posts it.
    await page.type(".topic-composer-input", "@qU");
    const quill = await mentionsOffer(page, ["Quill"]);
    check(quill === JSON.stringify(["Quill"]), `"@qU" offers only Quill (${quill})`);
    await page.screenshot("mention-filtered");
    await page.press([Keys.control, "a"]);
    await page.press([Keys.backspace]);
    await page.type(".topic-composer-input", "@Atl");
    const atlasOffered = await mentionsOffer(page, ["Atlas"]);
    check(atlasOffered === JSON.stringify(["Atlas"]), `"@Atl" offers only Atlas (${atlasOffered})`);
    await page.press([Keys.enter]);
    await page.waitFor("return document.querySelector('.topic-context-mention')?.textContent.includes('Atlas');", "the mention chip of Atlas", 15000);
    await page.type(".topic-composer-input", askingAtlas);
    await page.press([Keys.control, Keys.enter]);
    await page.waitFor(entryWith(".topic-entry"), "the question in the topic", 15000, [askingAtlas]);
    const [question] = fake.requests(`/v1/topics/${requestTopic.id}/messages`, "POST").filter((entry) => entry.json?.text?.includes(askingAtlas));
    check(question?.json?.request_reply_from === atlas, `the question asks Atlas to reply (${question?.body})`);
    check(
      await becomes(page, "return [...document.querySelectorAll('.topic-prep-pill')].some((node) => node.getAttribute('aria-label').startsWith('Atlas'));", "Atlas preparing a reply"),
      "Atlas prepares its reply in the topic",
    );
    await page.screenshot("topic-atlas-preparing");
    await page.waitFor(entryWith(".topic-entry"), "Atlas's reply in the topic", 45000, [automaticReply]);
    check(true, "Atlas's reply arrives in the topic");
    await page.screenshot("topic-atlas-replied");

    // A message to an agent.
    await openConversation(page, "Atlas");
    await page.type(".compose-editor textarea", directPost);
    await page.press([Keys.control, Keys.enter]);
    await page.waitFor(entryWith("ol.timeline li"), "the message in the conversation", 15000, [directPost]);
    check(await page.execute("return document.querySelector('.compose-editor textarea').value === '';"), "the editor is empty again");
    check(
      await becomes(page, "return document.querySelector('.typing')?.getAttribute('aria-label')?.startsWith('Atlas') === true;", "Atlas preparing a reply"),
      "Atlas prepares its reply in the conversation",
    );
    await page.screenshot("direct-post");
    await page.waitFor(entryWith("ol.timeline li"), "Atlas's reply in the conversation", 45000, [automaticReply]);
    check(true, "Atlas's reply arrives in the conversation");
    await page.screenshot("direct-atlas-replied");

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
