// Every typed character reaches the draft, even when the person leaves
// the topic right after typing, through the real program over the fake
// runtime. The keys and the click come from the X server, as a person's
// do: the program queues keys that the page has not taken yet, but not
// clicks, so a page slow to take each key would leave the topic before the
// last keys arrive, and they would be lost. In a topic of 50 messages, a
// line is typed fast and another topic is chosen at once; back in the first
// topic, its composer holds the whole line. Two more lines typed there make
// the composer taller, showing all its text.
import { spawnSync } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { writeScenario } from "./direct-scenario.mjs";
import { journey, Keys } from "./lib/harness.mjs";
import { markdownTopic, readingGroup, topicsScenario } from "./scenarios/topics.mjs";

// No blank in it: a blank that reached a button after leaving would press it.
const line = "the-residual-stays-below-the-bound-once-the-matrix-is-scaled-and-pivoted-on-its-largest-entry-first";
/** Milliseconds between two keys: faster than people type (20 keys a second). */
const KEY_DELAY_MS = 50;

function xdotool(...args) {
  const result = spawnSync("xdotool", args, { encoding: "utf8" });
  if (result.status !== 0) throw new Error(`xdotool ${args.join(" ")}: ${result.stderr}`);
  return result.stdout.trim();
}

/** Waits until every topic entry has rendered and nothing has changed size for a second. */
const settled = `
  const done = arguments[arguments.length - 1];
  let last = "";
  let since = performance.now();
  const look = () => {
    const area = document.querySelector(".topic-scroll");
    const now = [document.querySelectorAll(".topic-entry").length, area?.scrollHeight].join();
    if (now !== last || document.querySelector(".markdown-pending") !== null) [last, since] = [now, performance.now()];
    if (performance.now() - since >= 1000) return done(true);
    setTimeout(look, 50);
  };
  look();`;

const openTopic = async (page, topic) => {
  await page.clickText(topic.title, ".topic-item");
  await page.waitFor("return document.querySelector('.topic-premise-title')?.textContent === arguments[0];", `the topic ${topic.title}`, 20_000, [topic.title]);
};

const work = mkdtempSync(join(tmpdir(), "orvek-typing-"));
await journey(
  "typing",
  async ({ page, check }) => {
    await page.session("POST", "/timeouts", { script: 60_000 });
    await page.clickText("Topics", ".top-links button");
    await openTopic(page, markdownTopic);
    await page.executeAsync(settled);
    await page.click("textarea.topic-composer-input");
    // Where the other topic's row is, in the window's own pixels.
    const target = await page.execute(
      `for (const item of document.querySelectorAll(".topic-item")) {
         if (!item.textContent.includes(arguments[0])) continue;
         const box = item.getBoundingClientRect();
         return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];
       }
       return null;`,
      [readingGroup.title],
    );
    const window = xdotool("search", "--onlyvisible", "--name", "^ORVEK$").split("\n").pop();
    xdotool("windowactivate", "--sync", window);
    xdotool("type", "--delay", String(KEY_DELAY_MS), line);
    xdotool("mousemove", "--window", window, String(target[0]), String(target[1]), "click", "1");
    await page.waitFor("return document.querySelector('.topic-premise-title')?.textContent === arguments[0];", "the other topic, chosen with the mouse", 20_000, [readingGroup.title]);
    await openTopic(page, markdownTopic);
    const kept = await page.execute("return document.querySelector('textarea.topic-composer-input').value;");
    check(kept === line, `the draft holds every typed character (${kept.length} of ${line.length}: ${JSON.stringify(kept)})`);

    const editorSize = "const editor = document.querySelector('textarea.topic-composer-input'); return [editor.clientHeight, editor.scrollHeight];";
    const [before] = await page.execute(editorSize);
    await page.session("POST", `/element/${await page.find("textarea.topic-composer-input")}/click`, {});
    await page.press([Keys.control, "\uE010"]); // to the end of the text
    for (const key of [Keys.enter, "a", Keys.enter, "b"]) await page.press([key]);
    const [after, content] = await page.waitFor(
      `const editor = document.querySelector('textarea.topic-composer-input');
       return editor.value.endsWith("\\na\\nb") && editor.clientHeight > arguments[0] && [editor.clientHeight, editor.scrollHeight];`,
      "the composer to grow",
      5_000,
      [before],
    );
    check(content <= after + 1, `the composer grows with its lines and shows them all (${before} px, then ${after} px for ${content} px of text)`);
  },
  { scenario: writeScenario(work, "typing", topicsScenario()), signedIn: true },
);
