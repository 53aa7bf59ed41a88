// Benchmark (not a test): a window left open stays the same size.
//
//   make native-display && node e2e/soak.bench.mjs
//
// The real program over the fake runtime in living mode, signed in. A topic
// is opened and fed MESSAGES messages (default 1,000) of agents and people,
// then a direct conversation with an agent is opened and fed as many. Each
// message arrives at the runtime, the window gains the focus (a full
// refresh, as the 8-second one) and the page shows the message before the
// next one comes. After 0, 200, 500 and 1,000 messages of each room, once
// the page has been quiet for SETTLE_S seconds (default 5), the resident
// memory of the web process and of the program is printed, with the page's
// element count. Then the conversation stays open for IDLE_MIN minutes
// (default 30) while the window gains the focus every REFRESH_S seconds
// (default 2) besides the page's own refresh; the memory is printed every
// ten minutes and at the end. AROUND=1 has a message arrive in one of the
// other topics and conversations at every refresh of the idle stretch, in
// turn, so the lists and their unread counts keep changing meanwhile.
//
// SAME=1 sends every message with the same text. The aim: after a warm-up
// (the first 200 messages), both processes stay within 40 MB of where they
// were through the rest of the messages of each room, and through the idle
// stretch. The figures also land in build/artifacts/bench/soak.txt.
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { loadavg } from "node:os";
import { join } from "node:path";
import { findElementsByValue, loadDemo, routeOf } from "./direct-scenario.mjs";
import { artifacts, ensureDisplay, runJourney, sleep } from "./lib/harness.mjs";

const MESSAGES = Number(process.env.MESSAGES ?? 1000);
const IDLE_MIN = Number(process.env.IDLE_MIN ?? 30);
const REFRESH_S = Number(process.env.REFRESH_S ?? 2);
const SETTLE_S = Number(process.env.SETTLE_S ?? 5);
const SAME = process.env.SAME === "1";
const AROUND = process.env.AROUND === "1";
const WARM_UP = 200;
const AIM_MB = 40;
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

ensureDisplay(process.argv[1]);
say(`soak (load average ${loadavg().map((value) => value.toFixed(1)).join(" ")}; ${SAME ? "one text" : "texts of their own"}):`);
const growth = [];

await runJourney(
  "soak-bench",
  async ({ page, fake, work }) => {
    findElementsByValue(page);
    await page.session("POST", "/timeouts", { script: 60_000 });
    await page.waitFor("return document.querySelectorAll('.top-links button').length > 2;", "the workspace", 40_000);
    const web = processOf(work, "WebKitWebProces");
    const program = processOf(work, "orvek");
    if (web === undefined || program === undefined) throw new Error("the web process or the program was not found");

    async function sample(label) {
      await sleep(SETTLE_S * 1000);
      const figures = { web: resident(web), program: resident(program), elements: await page.execute(elements) };
      say(`    ${label.padEnd(22)} web process ${mb(figures.web)}, program ${mb(figures.program)}, ${figures.elements} elements`);
      return figures;
    }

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
mkdirSync(join(artifacts, "bench"), { recursive: true });
writeFileSync(join(artifacts, "bench", "soak.txt"), `${lines.join("\n")}\n`);
