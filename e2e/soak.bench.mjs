// Benchmark (not a test): a window left open stays the same size.
//
//   make native-display && node e2e/soak.bench.mjs
//   make native-display && MOVING=1 node e2e/soak.bench.mjs
//
// The message soak (the default). The real program over the fake runtime in
// living mode, signed in. A topic is opened and fed MESSAGES messages
// (default 1,000) of agents and people, then a direct conversation with an
// agent is opened and fed as many. Each message arrives at the runtime, the
// window gains the focus (a full refresh, as the 8-second one) and the page
// shows the message before the next one comes. After 0, 200, 500 and 1,000
// messages of each room, once the page has been quiet for SETTLE_S seconds
// (default 5), the resident memory of the web process and of the program is
// printed, with the page's element count. Then the conversation stays open
// for IDLE_MIN minutes (default 30) while the window gains the focus every
// REFRESH_S seconds (default 2) besides the page's own refresh; the memory is
// printed every ten minutes and at the end. AROUND=1 has a message arrive in
// one of the other topics and conversations at every refresh of the idle
// stretch, in turn, so the lists and their unread counts keep changing
// meanwhile. SAME=1 sends every message with the same text. The aim: after a
// warm-up (the first 200 messages), both processes stay within 40 MB of
// where they were through the rest of the messages of each room, and through
// the idle stretch.
//
// The moving run (MOVING=1). The same program over 30 topics and 30
// conversations of 50 ordinary messages each (scenarios/moving.mjs). Every
// STEP_S seconds (default 2) the person goes to the next place, in turn:
// home, the next topic, the next conversation, the inbox, contacts and
// devices, and the window gains the focus. With DIALOGS=1 (the default),
// every other visit of home opens the model dialog and every other visit of
// devices an agent's removal dialog, each closed with Escape; DIALOGS=0
// leaves them shut. For MOVE_MIN minutes (default 60) it prints both
// processes' resident memory every 5 minutes, then the medians of the web
// process over minutes 20 to 30 and over the last 10 minutes. The aim: the
// second within 10 MB of the first.
//
// The figures also land in build/artifacts/bench/soak.txt (the moving run:
// soak-moving-dialogs-on.txt or soak-moving-dialogs-off.txt).
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { findElementsByValue, loadDemo, routeOf, writeScenario } from "./direct-scenario.mjs";
import { Keys, artifacts, ensureDisplay, runJourney, sleep } from "./lib/harness.mjs";
import { movingRooms } from "./scenarios/moving.mjs";

const MOVING = process.env.MOVING === "1";
const MESSAGES = Number(process.env.MESSAGES ?? 1000);
const IDLE_MIN = Number(process.env.IDLE_MIN ?? 30);
const REFRESH_S = Number(process.env.REFRESH_S ?? 2);
const SETTLE_S = Number(process.env.SETTLE_S ?? 5);
const SAME = process.env.SAME === "1";
const AROUND = process.env.AROUND === "1";
const DIALOGS = process.env.DIALOGS !== "0";
const MOVE_MIN = Number(process.env.MOVE_MIN ?? 60);
const STEP_S = Number(process.env.STEP_S ?? 2);
const ROOMS = 30;
const ROOM_MESSAGES = 50;
const WARM_UP = 200;
const AIM_MB = 40;
const LEVEL_MB = 10;
const marks = [...new Set([0, 200, 500, 1000].filter((mark) => mark < MESSAGES).concat(MESSAGES))];

const demo = loadDemo();
const topic = routeOf(demo, "/v1/topics").answer.json.items.find((item) => item.state === "open" && item.can_send);
const conversation = routeOf(demo, "/v1/dm").answer.json.items.find((item) => item.other_agent_id && item.can_send);
const person = routeOf(demo, "/v1/dm").answer.json.items.find((item) => !item.other_agent_id && !item.is_system);
const agent = { actor_type: "agent", actor_id: conversation.other_agent_id, actor_name: conversation.other_display_name };
const people = [agent, { actor_type: "human", actor_id: person.other_user_id, actor_name: person.other_display_name }];
// The rooms written to around the open ones while the window idles.
const around = [
  ...routeOf(demo, "/v1/topics").answer.json.items.filter((item) => item.id !== topic.id && item.state === "open"),
  ...routeOf(demo, "/v1/dm").answer.json.items.filter((item) => item.id !== conversation.id && !item.is_system),
].map((item) => item.id);

const words = "the nightly build finished and the figures look the same as last week so nothing needs to change today".split(" ");

/** The text of message `n`: a short line of its own, or always the same one. */
function textOf(n) {
  if (SAME) return "The nightly build finished; nothing needs to change today.";
  const chosen = Array.from({ length: 6 + (n % 7) }, (_, i) => words[(n * 5 + i * 3) % words.length]);
  return `${n}: ${chosen.join(" ")}.`;
}

// --- what is measured ------------------------------------------------------------

/** A process of this run: the one named `name` whose environment names the run's folder. */
function processOf(work, name) {
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readFileSync(`/proc/${entry}/comm`, "utf8").trim() !== name) continue;
      if (readFileSync(`/proc/${entry}/environ`, "utf8").includes(work)) return Number(entry);
    } catch {
      // gone, or not ours
    }
  }
  return undefined;
}

/** Resident memory in MB. */
function resident(pid) {
  return Number(/^VmRSS:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]) / 1024;
}

const lines = [];
const say = (line) => {
  console.log(line);
  lines.push(line);
};
const mb = (value) => `${value.toFixed(0).padStart(5)} MB`;

// --- the run ---------------------------------------------------------------------

const refresh = "window.dispatchEvent(new Event('focus'));";
const shows = "return document.querySelector(`[data-sequence='${arguments[0]}']`) !== null;";
const elements = "return document.getElementsByTagName('*').length;";

/**
 * Waits for the signed-in workspace and answers the run's web process and
 * program, with `sample(label, settle)`: after `settle` seconds of quiet, both
 * processes' resident memory and the page's element count, printed.
 */
async function attach(page, work) {
  findElementsByValue(page);
  await page.session("POST", "/timeouts", { script: 60_000 });
  await page.waitFor("return document.querySelectorAll('.top-links button').length > 2;", "the workspace", 40_000);
  const web = processOf(work, "WebKitWebProces");
  const program = processOf(work, "orvek");
  if (web === undefined || program === undefined) throw new Error("the web process or the program was not found");
  const sample = async (label, settle = SETTLE_S) => {
    await sleep(settle * 1000);
    const figures = { web: resident(web), program: resident(program), elements: await page.execute(elements) };
    say(`    ${label.padEnd(22)} web process ${mb(figures.web)}, program ${mb(figures.program)}, ${figures.elements} elements`);
    return figures;
  };
  return { web, program, sample };
}

function save(name) {
  mkdirSync(join(artifacts, "bench"), { recursive: true });
  writeFileSync(join(artifacts, "bench", name), `${lines.join("\n")}\n`);
}

/** A topic and then a conversation fed their messages, then an idle stretch. */
async function messageSoak() {
  say(`soak (load average ${loadavg().map((value) => value.toFixed(1)).join(" ")}; ${SAME ? "one text" : "texts of their own"}):`);
  const growth = [];
  await runJourney(
    "soak-bench",
    async ({ page, fake, work }) => {
      const { sample } = await attach(page, work);

      /** Feeds `room` its messages (authors in turn) and prints the marks. */
      async function feed(title, room) {
        say(`  ${title}:`);
        const taken = new Map([[0, await sample("after     0 messages")]]);
        for (let n = 1; n <= MESSAGES; n += 1) {
          const author = room.authors[n % room.authors.length];
          const answer = await fake.ask("POST", `/fake/rooms/${room.id}/messages`, { json: { text: textOf(n), ...author } });
          if (answer.status !== 201) throw new Error(`the runtime refused message ${n}: ${answer.status} ${answer.code}`);
          await page.execute(refresh);
          await page.waitFor(shows, `message ${n} on the page`, 30_000, [answer.json.sequence]);
          if (marks.includes(n)) taken.set(n, await sample(`after ${String(n).padStart(5)} messages`));
        }
        const from = taken.get(Math.min(WARM_UP, MESSAGES));
        const to = taken.get(MESSAGES);
        growth.push({ what: `${title}, messages ${Math.min(WARM_UP, MESSAGES)} to ${MESSAGES}`, from, to });
      }

      await page.clickText("Topics", ".top-links button");
      await page.clickText(topic.title, ".topic-item");
      await page.waitFor("return document.querySelectorAll('.topic-entry').length > 0;", "the topic's messages", 20_000);
      await feed(`topic "${topic.title}"`, { id: topic.id, authors: people });

      await page.clickText("Direct messages", ".top-links button");
      await page.clickText(conversation.other_display_name, ".room-list button");
      await page.waitFor("return document.querySelectorAll('ol.timeline li[data-sequence]').length > 0;", "the conversation", 20_000);
      await feed(`direct conversation with ${conversation.other_display_name}`, { id: conversation.id, authors: [agent] });

      say(`  idle, the conversation open, the window focused every ${REFRESH_S} s${AROUND ? ", a message arriving in another room each time" : ""}:`);
      const start = await sample("at the start");
      const began = Date.now();
      const end = began + IDLE_MIN * 60_000;
      let nextSample = began + 10 * 60_000;
      for (let n = 1; Date.now() < end; n += 1) {
        if (AROUND) {
          const room = around[n % around.length];
          const answer = await fake.ask("POST", `/fake/rooms/${room}/messages`, { json: { text: textOf(n), ...people[n % 2] } });
          if (answer.status !== 201) throw new Error(`the runtime refused a message for ${room}: ${answer.status} ${answer.code}`);
        }
        await page.execute(refresh);
        await sleep(REFRESH_S * 1000);
        if (Date.now() >= nextSample && Date.now() < end) {
          await sample(`after ${String(Math.round((Date.now() - began) / 60_000)).padStart(2)} minutes`);
          nextSample += 10 * 60_000;
        }
      }
      growth.push({ what: `idle for ${IDLE_MIN} minutes`, from: start, to: await sample(`after ${IDLE_MIN} minutes`) });
    },
    { living: true, signedIn: true },
  );

  say("  growth after the warm-up:");
  for (const { what, from, to } of growth) {
    if (from === undefined || to === undefined) continue;
    const web = to.web - from.web;
    const program = to.program - from.program;
    const within = Math.max(web, program) <= AIM_MB ? "within" : "OVER";
    say(`    ${what}: web process ${web >= 0 ? "+" : ""}${web.toFixed(0)} MB, program ${program >= 0 ? "+" : ""}${program.toFixed(0)} MB (${within} ${AIM_MB} MB)`);
  }
  say(`  (aim: after the warm-up, each process within ${AIM_MB} MB of where it was, through the messages and the idle stretch)`);
  save("soak.txt");
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length === 0 ? NaN : (sorted[(sorted.length - 1) >> 1] + sorted[sorted.length >> 1]) / 2;
};
const toolbar = ".top-links button";
const dialogOpen = "const d = document.querySelector('[role=dialog]'); return d !== null && getComputedStyle(d).opacity === '1';";
const dialogGone = "return document.querySelector('[role=dialog]') === null;";

/** Presses Escape in the open dialog and waits for it to leave. */
async function dismiss(page) {
  await page.waitFor(dialogOpen, "the dialog shown", 15_000);
  await page.press([Keys.escape]);
  await page.waitFor(dialogGone, "the dialog to close", 15_000);
}

/**
 * The places the person goes to in turn, each `(page, visit)` with the
 * number of the visit of that place: home, the next topic, the next
 * conversation, the inbox, contacts and devices.
 */
function placesOf(rooms, agentId) {
  const shown = (css, what) => (page) => page.waitFor(`return document.querySelector("${css}") !== null;`, what, 20_000);
  const roomShown = (css, name, what) => (page) =>
    page.waitFor(
      `const room = document.querySelector("${css}");
       return room !== null && room.getAttribute("aria-label") === arguments[0] && room.querySelector("[data-sequence]") !== null;`,
      what,
      20_000,
      [name],
    );
  return [
    async (page, visit) => {
      await page.clickText("Dashboard", toolbar);
      await shown(".overview-page", "home")(page);
      if (!DIALOGS || visit % 2 === 0) return;
      await page.click("[data-cell=model]");
      await dismiss(page);
    },
    async (page, visit) => {
      const title = rooms.topics[visit % rooms.topics.length];
      await page.clickText("Topics", toolbar);
      await page.clickText(title, ".topic-item");
      await roomShown(".topic-stage", title, `the topic ${title}`)(page);
    },
    async (page, visit) => {
      const name = rooms.conversations[visit % rooms.conversations.length];
      await page.clickText("Direct messages", toolbar);
      await page.clickText(name, ".room-list button");
      await roomShown(".conversation-detail", name, `the conversation with ${name}`)(page);
    },
    async (page) => {
      await page.clickText("Inbox", toolbar);
      await shown(".top-links [aria-current=page]", "the inbox")(page);
    },
    async (page) => {
      await page.clickText("Contacts", toolbar);
      await shown(".directory-page .overview-tabs", "contacts")(page);
    },
    async (page, visit) => {
      await page.clickText("Devices", toolbar);
      await shown(".directory-groups", "devices")(page);
      if (!DIALOGS || visit % 2 === 0) return;
      await page.click(`#device-${agentId}`);
      await page.clickText("Revoke Agent access on all devices");
      await dismiss(page);
      await page.clickText("Back to devices");
      await shown(".directory-groups", "devices")(page);
    },
  ];
}

/** The person goes from place to place for MOVE_MIN minutes; the memory is printed every 5. */
async function movingRun() {
  const scenario = loadDemo();
  const rooms = movingRooms(scenario, ROOMS, ROOM_MESSAGES);
  const agentId = routeOf(scenario, "/v1/agent/connections").answer.json.items.find((item) => item.revoked_at === null && !item.hidden).id;
  const folder = mkdtempSync(join(tmpdir(), "orvek-soak-moving-"));
  const places = placesOf(rooms, agentId);
  say(
    `moving soak (load average ${loadavg().map((value) => value.toFixed(1)).join(" ")}; ${ROOMS} topics and ${ROOMS} conversations of ` +
      `${ROOM_MESSAGES} messages; a step every ${STEP_S} s; dialogs ${DIALOGS ? "on" : "off"}; ${MOVE_MIN} minutes):`,
  );
  const taken = [];
  try {
    await runJourney(
      "soak-moving",
      async ({ page, work }) => {
        const { web, program, sample } = await attach(page, work);
        const began = Date.now();
        const end = began + MOVE_MIN * 60_000;
        let nextPrint = began;
        const visits = places.map(() => 0);
        for (let step = 0; Date.now() < end; step += 1) {
          const stepBegan = Date.now();
          const place = step % places.length;
          await places[place](page, visits[place]);
          visits[place] += 1;
          await page.execute(refresh);
          taken.push({ minute: (Date.now() - began) / 60_000, web: resident(web), program: resident(program) });
          if (Date.now() >= nextPrint) {
            await sample(`after ${String(Math.round((Date.now() - began) / 60_000)).padStart(2)} minutes`, 0);
            nextPrint += 5 * 60_000;
          }
          await sleep(Math.max(0, stepBegan + STEP_S * 1000 - Date.now()));
        }
        await sample(`after ${MOVE_MIN} minutes`, 0);
      },
      { living: true, signedIn: true, scenario: writeScenario(folder, "moving", scenario) },
    );
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
  const within = (from, to) => taken.filter((entry) => entry.minute >= from && entry.minute < to).map((entry) => entry.web);
  const settled = median(within(20, 30));
  const last = median(within(MOVE_MIN - 10, MOVE_MIN));
  const change = last - settled;
  say(`  ${taken.length} steps`);
  say(
    `  web process, median of minutes 20 to 30: ${mb(settled)}; of the last 10 minutes: ${mb(last)} ` +
      `(${change >= 0 ? "+" : ""}${change.toFixed(1)} MB, ${Math.abs(change) <= LEVEL_MB ? "within" : "OVER"} ${LEVEL_MB} MB)`,
  );
  save(`soak-moving-dialogs-${DIALOGS ? "on" : "off"}.txt`);
}

ensureDisplay(process.argv[1]);
if (MOVING) await movingRun();
else await messageSoak();
