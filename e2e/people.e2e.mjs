// Journeys through the contacts and devices pages and the agent inspector, in
// the real program over the fake runtime: starting a conversation with an
// agent, saving an agent's settings, raising its working directory's access,
// and checking a removal whose answer was lost. Then every page is looked at
// in both sizes, languages and themes.

import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { saveAgentSettings, showsSettings } from "./agent-steps.mjs";
import { demoScenario, runJourney } from "./lib/harness.mjs";

const hex = (n) => n.toString(16).padStart(32, "0");
const id = (prefix, n) => `${prefix}_${hex(n)}`;

const STUDIO = { id: id("dev", 0x5701), name: "Studio Mac", status: "online" };
const LAPTOP = { id: id("dev", 0x1a97), name: "Travel laptop", status: "offline" };
const FOREVER = "2099-12-31T23:59:59Z";

const ATLAS = id("agtc", 0xa71a5);
const QUILL = id("agtc", 0x9e111);
const PICO = id("agtc", 0x91c0);
const EMBER = id("agtc", 0xe3be6);
const RELAY = id("agtc", 0x6e1a7);
const LUMEN = id("agtc", 0x10e3);
const NEW_DM = id("conv", 0x9e1110);

function connection(agent, name, device, extra = {}) {
  return {
    id: agent,
    name,
    description: "",
    runtime: { status: "online" },
    expires_at: FOREVER,
    revoked_at: null,
    hidden: false,
    device,
    ...extra,
  };
}

const roster = [
  connection(ATLAS, "Atlas", STUDIO, { description: "Research helper on the studio Mac" }),
  connection(QUILL, "Quill", STUDIO, { runtime: { status: "offline" } }),
  connection(PICO, "Pico", LAPTOP),
  connection(EMBER, "Ember", LAPTOP, { expires_at: "2024-01-31T00:00:00Z" }),
  connection(RELAY, "Relay", undefined, { revoked_at: "2025-03-01T10:00:00Z" }),
  connection(LUMEN, "Lumen", LAPTOP, { revoked_at: "2025-02-01T10:00:00Z", hidden: true }),
];

const atlasSettings = {
  name: "Atlas",
  introduction: "Research helper: reads issues and threads and sums them up.",
  newMessages: "topic-policy",
  replyPolicy: "automatic",
  lazyLoading: false,
  contextMessages: 20,
};
const savedAtlas = { ...atlasSettings, name: "Atlas Prime", contextMessages: 12 };
const simpleSettings = (name) => ({
  name,
  introduction: "",
  newMessages: "direct-only",
  replyPolicy: "automatic",
  lazyLoading: false,
  contextMessages: 5,
});
const atlasWorkspace = {
  alias: "atlas",
  deviceId: STUDIO.id,
  path: "/Users/mira/projects/atlas",
  mode: "project",
  access: "read-only",
  harness: "brask",
  revision: "41",
  available: true,
  capability: "full",
};

function settingsAnswer({ atlas = atlasSettings, workspace = atlasWorkspace, without = [] } = {}) {
  const settings = {
    [ATLAS]: atlas,
    [QUILL]: simpleSettings("Quill"),
    [PICO]: simpleSettings("Pico"),
  };
  for (const gone of without) delete settings[gone];
  return { settings, hidden: [LUMEN], workspaces: { [ATLAS]: workspace } };
}

const newRoom = {
  id: NEW_DM,
  other_agent_id: QUILL,
  other_display_name: "Quill",
  other_agent_status: "offline",
  membership_since: "2025-06-01T09:00:00Z",
  is_system: false,
  can_send: true,
  last_read_sequence: 0,
  unread_count: 0,
  history_revision: 0,
  created_at: "2025-06-01T09:00:00Z",
};

/** The demo scenario with this journey's roster and answers in front. */
function scenario({ devices = roster, settings = settingsAnswer(), withNewRoom = false } = {}) {
  const base = JSON.parse(readFileSync(demoScenario, "utf8"));
  const dms = base.routes.find((route) => route.path === "/v1/dm" && route.method === "GET");
  const rooms = dms?.answer?.json?.items ?? [];
  const own = [
    { method: "GET", path: "/v1/agent/connections", answer: { json: { items: devices, has_more: false } } },
    { method: "GET", path: "/local/v1/agents/inspector", answer: { json: settings } },
    { method: "GET", path: "/v1/dm", answer: { json: { items: withNewRoom ? [...rooms, newRoom] : rooms, has_more: false } } },
    { method: "PUT", path: `/v1/dm/agents/${QUILL}`, answer: { json: newRoom } },
    { method: "GET", path: `/v1/dm/${NEW_DM}/messages`, answer: { json: { items: [], history_revision: 0 } } },
    { method: "GET", path: `/v1/conversations/${NEW_DM}/reply-preparations`, answer: { json: { items: [] } } },
    { method: "PUT", path: `/v1/conversations/${NEW_DM}/read`, answer: { json: { ok: true } } },
    // Slow enough for the journey to change the scenario before the answer.
    { method: "PUT", path: `/local/v1/agents/${ATLAS}`, answer: { json: savedAtlas, delay_ms: 2500 } },
    {
      method: "POST",
      path: "/local/v1/managed-agents/access",
      answer: { json: { id: "atlas", workspace_access: "workspace-full" }, delay_ms: 2500 },
    },
    // The removal reaches the runtime, but its answer never comes back.
    { method: "DELETE", path: `/local/v1/agents/${PICO}`, answer: { delivery: "close_before_answer" } },
  ];
  return { ...base, routes: [...own, ...base.routes] };
}

const work = mkdtempSync(join(tmpdir(), "orvek-people-"));
const first = join(work, "people.json");
writeFileSync(first, JSON.stringify(scenario()));

const SIZES = [
  [680, 500],
  [1040, 700],
];

/** The page and its own scrolling areas stay within the window's width. */
async function sideways(page) {
  return page.execute(`
    const found = [];
    for (const node of [document.scrollingElement, ...document.querySelectorAll(".directory-page, .inspector-scroll, .inspector-shell, main")]) {
      if (node && node.scrollWidth > node.clientWidth + 1) found.push((node.className || node.tagName) + " " + node.scrollWidth + " > " + node.clientWidth);
    }
    return found;`);
}

async function look(page, check, theme) {
  for (const locale of ["en", "zh-CN"]) {
    await page.setLocale(locale);
    await workspace(page);
    for (const [width, height] of SIZES) {
      await page.resize(width, height);
      for (const [name, open] of views(page, locale)) {
        await open();
        await painted(page);
        const file = await page.screenshot(`${name}-${locale}-${theme}-${width}x${height}`);
        const problems = [...(await page.problems()), ...(await sideways(page))];
        check(problems.length === 0, `${name} ${locale} ${theme} ${width}x${height} looks whole (${file})${problems.length ? ": " + problems.join("; ") : ""}`);
      }
    }
  }
}

const toolbar = ".top-links button";

/** Waits until a dialog is open and fully shown (its opening transition done). */
async function dialogShown(page) {
  await page.waitFor(
    "const d = document.querySelector('[role=dialog]'); return d !== null && getComputedStyle(d).opacity === '1';",
    "the dialog shown in full",
  );
  await painted(page);
}

/** Waits until the page has painted what it now holds (two animation frames). */
async function painted(page) {
  await page.executeAsync(
    "const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));",
  );
}

/** Waits for the signed-in workspace with its top bar, after a start or a reload. */
async function workspace(page) {
  await page.waitFor("return document.querySelectorAll('.top-links button[aria-label]').length > 2;", "the workspace's top bar", 40000);
}

// The top bar's buttons are named in the page's language.
const LABELS = {
  en: { contacts: "Contacts", devices: "Devices" },
  "zh-CN": { contacts: "通讯录", devices: "设备" },
};

/** The three views to look at, opened in the given language. */
function views(page, locale) {
  return [
    ["contacts", async () => {
      await page.clickText(LABELS[locale].contacts, toolbar);
      await page.find(".directory-page .overview-tabs");
    }],
    ["devices", async () => {
      await page.clickText(LABELS[locale].devices, toolbar);
      // The devices page keeps the agent last opened; go back to the list.
      await page.execute("document.querySelector('.inspector-header .topic-btn')?.click();");
      await page.find(".directory-groups");
    }],
    ["inspector", async () => {
      await page.click(`#device-${ATLAS}`);
      await page.find(".settings-form");
    }],
  ];
}

const light = await runJourney(
  "people",
  async ({ page, fake, check }) => {
    await page.resize(1040, 700);
    await page.setLocale("en");
    await workspace(page);

    // Contacts: start a conversation with one of the person's agents.
    await page.clickText("Contacts", toolbar);
    await page.waitForText("Agent of", 15000);
    await page.clickText("Open conversation · Quill");
    const started = await fake.waitForRequests(`/v1/dm/agents/${QUILL}`, "PUT");
    check(started.length === 1, "opening the agent's conversation asks the runtime for it once");
    await fake.switchScenario(scenario({ withNewRoom: true }));
    await page.waitFor(
      "return document.querySelector('.directory-page') === null && document.body.innerText.includes('Quill');",
      "the new conversation with Quill",
      15000,
    );
    check(true, "the conversation with Quill is open");

    // Devices: open Atlas, change two settings and save.
    await page.clickText("Devices", toolbar);
    await page.waitForText("Studio Mac", 15000);
    check(!(await page.text()).includes("Lumen"), "the hidden revoked record stays out of the list");
    await page.click(`#device-${ATLAS}`);
    await page.find(".inspector-name-input", 15000);
    // The first edit moves no control of the form, seen from its top (where
    // the working directory's access buttons give way to a note above it)
    // and from its end (where a second click at the same spot must land on
    // the same switch): scrolled to the end, a card above that shrinks would
    // leave the controls in place, the scroll position shrinking with it.
    // The buttons and the note share one place, only one of them shown.
    await page.waitFor(showsSettings, "the stored settings in the form", 15000, ["Atlas", "20"]);
    const controls = `
      const scroll = document.querySelector(".inspector-scroll");
      if (arguments[0] !== null) scroll.scrollTop = arguments[0] === "end" ? scroll.scrollHeight : 0;
      return [...document.querySelectorAll(".settings-form input, .settings-form textarea, .settings-form select, .inspector-danger-card button")]
        .map((node) => Math.round(node.getBoundingClientRect().top));`;
    const changeSlot = `
      const slot = document.querySelector(".workspace-change-slot");
      if (slot?.children.length !== 2) return JSON.stringify({ slot: slot ? slot.children.length : "none" });
      const [buttons, note] = slot.children;
      const [a, b] = [buttons.getBoundingClientRect(), note.getBoundingClientRect()];
      const shown = (node) => getComputedStyle(node).visibility !== "hidden";
      return JSON.stringify({ together: a.top < b.bottom && b.top < a.bottom, shown: [shown(buttons) && "buttons", shown(note) && "note"].filter(Boolean) });`;
    const sharedPlace = (shown) => JSON.stringify({ together: true, shown: [shown] });
    for (const [width, height] of SIZES) {
      await page.resize(width, height);
      for (const scrolled of ["top", "end"]) {
        const before = await page.execute(controls, [scrolled]);
        const slotBefore = await page.execute(changeSlot);
        // A click from the page: the driver's own may first scroll the switch into view.
        await page.execute("[...document.querySelectorAll('.inspector-switch')].at(-1).click();");
        await page.waitForText("Unsaved changes");
        const after = await page.execute(controls, [null]);
        const slotAfter = await page.execute(changeSlot);
        check(
          JSON.stringify(after) === JSON.stringify(before),
          `at ${width}x${height}, scrolled to the ${scrolled}, the first edit moves no control (${before} -> ${after})`,
        );
        check(
          slotBefore === sharedPlace("buttons") && slotAfter === sharedPlace("note"),
          `at ${width}x${height}, the access buttons give their place to the note (${slotBefore} -> ${slotAfter})`,
        );
        await page.clickText("Discard changes", ".inspector-footer button");
        await page.waitForText("No changes");
      }
    }
    await saveAgentSettings(page, { name: "Atlas", context: 20 }, { name: "Atlas Prime", context: 12 });
    const [save] = await fake.waitForRequests(`/local/v1/agents/${ATLAS}`, "PUT");
    // From now on the runtime reads back what it saved.
    await fake.switchScenario(scenario({ withNewRoom: true, settings: settingsAnswer({ atlas: savedAtlas }) }));
    check(save.json?.name === "Atlas Prime" && save.json?.contextMessages === 12, `the runtime sees the new settings: ${save.body}`);
    check(
      JSON.stringify(save.json?.expected) === JSON.stringify({ ...atlasSettings }) ||
        (save.json?.expected?.name === "Atlas" && save.json?.expected?.contextMessages === 20),
      `the runtime sees the settings the edit started from: ${JSON.stringify(save.json?.expected)}`,
    );
    await page.waitForText("Settings saved.", 15000);
    const shown = await page.execute(
      "return [document.querySelector('.inspector-name-input').value, document.querySelector('.inspector-number').value, document.querySelector('.inspector-title').textContent];",
    );
    check(JSON.stringify(shown) === JSON.stringify(["Atlas Prime", "12", "Atlas Prime"]), `the form shows the saved values: ${shown}`);

    // Raise the working directory's access to read and write.
    await page.waitForText("/Users/mira/projects/atlas");
    check((await page.text()).includes("File access: Not granted"), "the directory starts without file access");
    await page.clickText("Change access");
    await dialogShown(page);
    await page.clickText("Read/write", "[role=dialog] label, [role=dialog] [role=radio]");
    await page.waitFor(
      "return [...document.querySelectorAll('[role=dialog] button')].some((b) => b.innerText.includes('Allow read and write') && !b.disabled);",
      "the confirm button for read and write",
    );
    await painted(page);
    await page.clickText("Allow read and write in this copy", "[role=dialog] button");
    const [access] = await fake.waitForRequests("/local/v1/managed-agents/access", "POST");
    check(
      access.json?.options?.expectedRevision === 41 && access.json?.options?.id === "atlas" && access.json?.mode === "workspace-full",
      `the runtime sees the expected revision: ${access.body}`,
    );
    await page.waitForText("Waiting for confirmation…");
    check((await page.text()).includes("File access: Not granted"), "the card keeps the old access until the read-back");
    await fake.switchScenario(
      scenario({
        withNewRoom: true,
        settings: settingsAnswer({ atlas: savedAtlas, workspace: { ...atlasWorkspace, access: "workspace-full", revision: "42" } }),
      }),
    );
    await page.waitForText("File access updated.", 15000);
    check((await page.text()).includes("File access: Read/write"), "the card shows the new access after the read-back");
    await painted(page);
    await page.screenshot("inspector-after-raise");

    // Remove Pico; the answer is lost, so the removal is checked instead.
    await page.clickText("Back to devices");
    await page.click(`#device-${PICO}`);
    await page.clickText("Revoke Agent access on all devices");
    await dialogShown(page);
    await page.clickText("Revoke access and remove local record", "[role=dialog] button");
    await fake.waitForRequests(`/local/v1/agents/${PICO}`, "DELETE");
    await page.waitForText("Check removal status for Pico", 15000);
    check((await page.text()).includes("Revocation wasn’t confirmed."), "the dialog says the revocation was not confirmed");
    await dialogShown(page);
    await page.screenshot("removal-unconfirmed");
    const gone = roster.filter((record) => record.id !== PICO);
    await fake.switchScenario(
      scenario({
        withNewRoom: true,
        devices: gone,
        settings: settingsAnswer({
          atlas: savedAtlas,
          workspace: { ...atlasWorkspace, access: "workspace-full", revision: "42" },
          without: [PICO],
        }),
      }),
    );
    // At once, before the page's next background read finds Pico gone by itself.
    const clicked = await page.execute(
      `const button = [...document.querySelectorAll("[role=dialog] button")].find((b) => b.innerText.includes("Refresh device status"));
       button?.click();
       return button !== undefined;`,
    );
    check(clicked, "the dialog offers the check");
    await page.waitForText("The Agent no longer appears in Devices.", 15000);
    check(!(await page.text()).includes("Pico"), "Pico is gone from the list");
    check(fake.requests(`/local/v1/agents/${PICO}`, "DELETE").length === 1, "the check sent no second removal");

    await look(page, check, "light");
  },
  { signedIn: true, scenario: first },
);

const dark = await runJourney(
  "people-dark",
  async ({ page, check }) => {
    await workspace(page);
    await look(page, check, "dark");
  },
  { signedIn: true, scenario: first, theme: "dark" },
);

const failed = light.failed + dark.failed;
console.log(`people: ${light.passed + dark.passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
