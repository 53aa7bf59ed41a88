// The dashboard through the real program over the fake runtime: it shows the
// fake's counts, rooms and agents; a provider entered by hand in the model
// dialog is listed, chosen and saved, and its key travels only in the list
// and save requests; signing out from the account panel lands on the sign-in
// page after the runtime saw the sign-out. A second start in the dark theme
// looks at the page again. Screenshots of both sizes, both languages and both
// themes go to build/artifacts/home/ and build/artifacts/home-dark/.
import { runJourney, waitUntil } from "./lib/harness.mjs";

// The web process may still be writing its shader cache while a run's
// folder is removed; without the cache there is nothing to race with.
process.env.MESA_SHADER_CACHE_DISABLE = "true";

const SIZES = [
  [1040, 700],
  [680, 500],
];
const KEY = "sk-e2e-9f3c1a7d5b";
const BASE_URL = "https://llm.e2e.example/v1";

// Element verbs over WebDriver that read an element reference by whatever
// key the driver gives it (the W3C key is "element-6066-11e4-a52e-4f735466cecf").
async function elementIds(page, css) {
  const found = await page.session("POST", "/elements", { using: "css selector", value: css });
  return found.map((entry) => Object.values(entry)[0]);
}

function findElement(page, css, timeout = 15000) {
  return waitUntil(async () => (await elementIds(page, css))[0], `an element ${css}`, timeout);
}

async function clickElement(page, css) {
  const id = await findElement(page, css);
  await page.session("POST", `/element/${id}/click`, {});
}

/** Clicks the first visible element matching `css` whose text or label contains `text`. */
async function clickText(page, text, css = "button, [role=option]") {
  await waitUntil(
    () =>
      page.execute(
        `const [css, text] = arguments;
         document.querySelectorAll("[data-e2e-home]").forEach((node) => node.removeAttribute("data-e2e-home"));
         for (const node of document.querySelectorAll(css)) {
           const label = (node.innerText || "") + " " + (node.getAttribute("aria-label") || "");
           if (label.includes(text) && node.getClientRects().length > 0) {
             node.setAttribute("data-e2e-home", "1");
             return true;
           }
         }
         return false;`,
        [css, text],
      ),
    `a control ${css} saying ${text}`,
    15000,
  );
  await clickElement(page, "[data-e2e-home='1']");
}

async function typeInto(page, css, text) {
  const id = await findElement(page, css);
  await page.session("POST", `/element/${id}/click`, {});
  await page.session("POST", `/element/${id}/value`, { text });
}

/** What the scenario serves for one route, as JSON. */
function answerOf(scenario, method, path) {
  const route = scenario.routes.find((entry) => (entry.path ?? entry.target) === path && (entry.method ?? "*") === method);
  return route?.answer?.json ?? route?.answers?.at(-1)?.json;
}

/** Looks at the dashboard (and the open dialog, when `dialog`) at both sizes. */
async function lookAt(run, label, { dialog = false } = {}) {
  const { page, check } = run;
  for (const [width, height] of SIZES) {
    await page.resize(width, height);
    await findElement(page, dialog ? ".model-configuration" : ".overview-page");
    // Let the page lay out and paint at the new size before the picture.
    await page.executeAsync(
      "const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));",
    );
    await page.screenshot(`${label}-${width}x${height}`);
    const problems = await page.problems();
    check(problems.length === 0, `${label} at ${width}x${height} looks whole ${JSON.stringify(problems)}`);
    const sideways = await page.execute(`
      return [...document.querySelectorAll(".overview-page, .kit-dialog, .kit-layout-content")]
        .filter((node) => node.scrollWidth > node.clientWidth + 1)
        .map((node) => node.className + " " + node.scrollWidth + ">" + node.clientWidth);`);
    check(sideways.length === 0, `${label} at ${width}x${height}: nothing scrolls sideways ${JSON.stringify(sideways)}`);
  }
  await page.resize(...SIZES[0]);
}

/**
 * At the small size the dialog is taller than the window: scrolled to its
 * end, it still shows its header (title and close button) at its top.
 */
async function headerStaysPut(run) {
  const { page, check } = run;
  await page.resize(680, 500);
  const [scrolled, gap] = await page.execute(`
    const dialog = document.querySelector("[role=dialog]");
    dialog.scrollTop = dialog.scrollHeight;
    const header = dialog.querySelector(".kit-dialog-header");
    const gap = header.getBoundingClientRect().top - dialog.getBoundingClientRect().top - dialog.clientTop;
    const scrolled = dialog.scrollTop;
    dialog.scrollTop = 0;
    return [scrolled, gap];`);
  check(scrolled > 0 && Math.abs(gap) <= 1, `scrolled by ${scrolled}px, the dialog keeps its header at its top (${gap}px off)`);
  // Around the dialog the dimmed page shows: nothing between the dialog and
  // the document paints a background over it.
  const painted = await page.execute(`
    const found = [];
    for (let node = document.querySelector("[role=dialog]").parentElement; node && node !== document.body; node = node.parentElement) {
      const colour = getComputedStyle(node).backgroundColor;
      if (colour !== "rgba(0, 0, 0, 0)" && colour !== "transparent") found.push(node.className + ": " + colour);
    }
    return found;`);
  check(painted.length === 0, `the dialog's surroundings paint nothing over the dimmed page ${JSON.stringify(painted)}`);
  await page.resize(...SIZES[0]);
}

/**
 * Where the line saying `text` stands in the open dialog: whether all of it
 * shows between the dialog's header and its bottom edge, and the top of the
 * first button saying `button`, in the window.
 */
function placeInDialog(page, text, button) {
  return page.execute(
    `const [text, label] = arguments;
     const dialog = document.querySelector("[role=dialog]");
     const line = [...dialog.querySelectorAll("p")].find((node) => node.textContent === text);
     const control = [...dialog.querySelectorAll("button")].find((node) => node.textContent.includes(label));
     const header = dialog.querySelector(".kit-dialog-header").getBoundingClientRect();
     const frame = dialog.getBoundingClientRect();
     const box = line?.getBoundingClientRect();
     const shown = box !== undefined && box.top >= header.bottom - 0.5 && box.bottom <= frame.top + dialog.clientTop + dialog.clientHeight + 0.5;
     return { shown, button: Math.round(control.getBoundingClientRect().top) };`,
    [text, button],
  );
}

async function openModelDialog(page) {
  await clickElement(page, "[data-cell='model']");
  await findElement(page, ".model-configuration");
}

async function closeModelDialog(page) {
  await clickElement(page, ".kit-dialog-header button");
  await page.waitFor("return !document.querySelector('.model-configuration');", "the model dialog to close");
}

// A click on a closed menu's option is sometimes lost by the web view when the
// machine is busy, so the choice is made again until the heading follows it.
async function chooseLanguage(page, locale, heading) {
  const shown = () =>
    page.execute("return document.querySelector('h1.overview-title')?.textContent === arguments[0];", [heading]);
  await waitUntil(
    async () => {
      await clickElement(page, `.overview-lang select option[value='${locale}']`);
      return waitUntil(shown, `the ${locale} heading`, 5000).then(
        () => true,
        () => false,
      );
    },
    `the ${locale} dashboard`,
    30000,
  );
}

const light = await runJourney("home", async (run) => {
  const { page, fake, check } = run;
  const scenario = fake.scenario();
  const topics = answerOf(scenario, "GET", "/v1/topics").items;
  const dms = answerOf(scenario, "GET", "/v1/dm").items;
  const connections = answerOf(scenario, "GET", "/v1/agent/connections").items;

  // What the fake serves is what the dashboard counts.
  await page.waitFor(
    "return document.querySelectorAll('.overview-summary-value')[1]?.textContent === arguments[0];",
    "the topics cell to count the fake's topics",
    20000,
    [String(topics.length)],
  );
  const values = await page.execute("return [...document.querySelectorAll('.overview-summary-value')].map((n) => n.textContent);");
  check(values[1] === String(topics.length), `the topics cell counts ${topics.length} topics (${values[1]})`);
  check(values[2] === String(dms.length), `the direct messages cell counts ${dms.length} conversations (${values[2]})`);
  const unread = [...topics, ...dms].reduce((sum, room) => sum + (room.unread_count ?? 0), 0);
  check(values[0] === (unread > 99 ? "99+" : String(unread)), `the unread cell shows ${unread} (${values[0]})`);
  await page.waitForText("demo-small");

  const rows = await page.execute("return [...document.querySelectorAll('.overview-feed-row .overview-row-title')].map((n) => n.textContent);");
  check(rows.length === Math.min(7, topics.length + dms.length), `the feed shows ${rows.length} rooms`);
  await clickText(page, "Topics", ".overview-tab");
  const topicRows = await page.execute("return [...document.querySelectorAll('.overview-feed-row .overview-row-title')].map((n) => n.textContent);");
  const titles = topics.map((topic) => topic.title);
  check(
    topicRows.length === Math.min(7, titles.length) && topicRows.every((title) => titles.includes(title)),
    `the topics filter lists the fake's topics ${JSON.stringify(topicRows)}`,
  );
  await clickText(page, "All", ".overview-tab");

  // Only agents whose grant holds are listed: not revoked, with an expiry still ahead.
  const active = connections.filter(
    (connection) => !connection.revoked_at && Date.parse(connection.expires_at ?? "") > Date.now(),
  );
  const agents = await page.execute("return [...document.querySelectorAll('.overview-agent-name')].map((n) => n.textContent);");
  check(
    agents.length === Math.min(5, active.length),
    `the agents panel lists the fake's ${active.length} active agents ${JSON.stringify(agents)}`,
  );
  await page.waitForText("Mira Okafor");

  await lookAt(run, "home-en-light");
  await openModelDialog(page);
  await page.waitForText("Effective model");
  await lookAt(run, "model-en-light", { dialog: true });
  await headerStaysPut(run);

  // A provider by hand: list its models with the key, choose one, save.
  await typeInto(page, ".model-configuration input[type='url']", BASE_URL);
  await typeInto(page, ".model-configuration input[type='password']", KEY);
  await clickText(page, "Get model list");
  await page.waitForText("Choose a returned model");
  await clickText(page, "Select a returned model");
  await clickText(page, "Demo Large · demo-large", "[role=option]");
  const saved = {
    env_file: "/home/demo/.config/quendral/model.env",
    default_model: "demo-large",
    manual: { source: "desktop", format: "openai", base_url: BASE_URL, model: "demo-large" },
    provider: { source: "desktop", format: "openai", base_url: BASE_URL, model: "demo-large" },
    status: "unverified",
  };
  const next = fake.scenario();
  next.routes.unshift({ method: "*", path: "/local/v1/model", answer: { json: saved } });
  await fake.switchScenario(next);
  // The dialog scrolled to its end, as after choosing the model at the
  // small size: the save's outcome shows under its buttons, clear of the
  // header, and the buttons below it stay where they were.
  await page.resize(680, 500);
  await page.execute("const d = document.querySelector('[role=dialog]'); d.scrollTop = d.scrollHeight;");
  const testBefore = (await placeInDialog(page, "", "Test current model")).button;
  await clickText(page, "Save and apply");
  await page.waitForText("Local model settings saved.");
  const savedLine = await placeInDialog(page, "Local model settings saved.", "Test current model");
  check(savedLine.shown, "the save's outcome shows in the dialog, below its header");
  check(savedLine.button === testBefore, `the buttons under it stay put (${testBefore} -> ${savedLine.button})`);
  await page.resize(...SIZES[0]);
  const dialogText = await page.execute("return document.querySelector('.model-configuration').innerText;");
  check(
    ["demo-large", "Manual (Desktop)", BASE_URL, "Not tested"].every((part) => dialogText.includes(part)),
    "the dialog shows the saved report",
  );
  const keyField = await page.execute("return document.querySelector(\".model-configuration input[type='password']\").value;");
  check(keyField === "", "the key field is empty after the save");
  await lookAt(run, "model-saved-en-light", { dialog: true });

  // Testing the saved model, scrolled to the dialog's end at the small size:
  // the outcome shows under the test's button.
  next.routes.unshift({ method: "POST", path: "/local/v1/model/check", answer: { json: { ...saved, status: "connected" } } });
  await fake.switchScenario(next);
  await page.resize(680, 500);
  await page.execute("const d = document.querySelector('[role=dialog]'); d.scrollTop = d.scrollHeight;");
  await clickText(page, "Test current model");
  await page.waitForText("Connection status: Last request succeeded");
  const tested = await placeInDialog(page, "Connection status: Last request succeeded", "Test current model");
  check(tested.shown, "the test's outcome shows under its button, in the dialog");
  await page.resize(...SIZES[0]);

  const carriers = fake
    .requests()
    .filter((request) => JSON.stringify([request.target, request.headers, request.body]).includes(KEY));
  check(
    JSON.stringify(carriers.map((request) => `${request.method} ${request.target}`)) ===
      JSON.stringify(["POST /local/v1/model/catalog", "PUT /local/v1/model"]),
    `the key travelled only in the list and the save request ${JSON.stringify(carriers.map((r) => r.target))}`,
  );
  const [list] = fake.requests("/local/v1/model/catalog", "POST");
  check(
    JSON.stringify(list?.json) === JSON.stringify({ base_url: BASE_URL, format: "openai", key: KEY }),
    `the list request names the connection ${JSON.stringify(list?.json)}`,
  );
  const [save] = fake.requests("/local/v1/model", "PUT");
  check(
    save?.json?.model === "demo-large" && save?.json?.manual?.key === KEY && save?.json?.manual?.base_url === BASE_URL,
    "the save request carries the chosen model with its connection",
  );
  const kept = await page.execute(`
    const stored = Object.keys(localStorage).map((key) => localStorage.getItem(key)).join("\\n")
      + Object.keys(sessionStorage).map((key) => sessionStorage.getItem(key)).join("\\n");
    return stored.includes(arguments[0]) || document.documentElement.outerHTML.includes(arguments[0]);`, [KEY]);
  check(!kept, "the page keeps the key neither in storage nor in the document");

  await closeModelDialog(page);
  await page.waitFor("return document.querySelector('[data-cell=model] .overview-summary-model')?.textContent === 'demo-large';", "the model cell to show the saved model");

  // Both languages.
  await chooseLanguage(page, "zh-CN", "总览");
  await lookAt(run, "home-zh-light");
  await openModelDialog(page);
  await lookAt(run, "model-zh-light", { dialog: true });
  await closeModelDialog(page);
  await chooseLanguage(page, "en", "Dashboard");

  // Sign out from the account panel.
  await clickText(page, "Sign out", ".overview-account-actions button");
  await page.waitForText("Sign in to ORVEK", 20000);
  check(fake.requests("/v1/auth/session", "DELETE").length === 1, "the runtime saw the sign-out");
}, { signedIn: true });

const dark = await runJourney("home-dark", async (run) => {
  const { page, check } = run;
  await page.waitForText("demo-small", 20000);
  await lookAt(run, "home-en-dark");
  await openModelDialog(page);
  await lookAt(run, "model-en-dark", { dialog: true });
  // The selector's frame (label and field) paints nothing over the dialog:
  // only the field itself has the field colour.
  const bands = await page.execute(`
    return [...document.querySelectorAll(".kit-dialog .kit-selector")]
      .map((frame) => getComputedStyle(frame).backgroundColor)
      .filter((colour) => colour !== "rgba(0, 0, 0, 0)" && colour !== "transparent");`);
  check(bands.length === 0, `the selectors in the dark dialog show no band behind their field ${JSON.stringify(bands)}`);
  await closeModelDialog(page);
  await chooseLanguage(page, "zh-CN", "总览");
  await lookAt(run, "home-zh-dark");
  await openModelDialog(page);
  await lookAt(run, "model-zh-dark", { dialog: true });
}, { signedIn: true, theme: "dark" });

const failed = light.failed + dark.failed;
console.log(`home: ${light.passed + dark.passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
