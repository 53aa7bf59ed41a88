// The direct-messages and inbox pages in the dark theme, in both languages at the
// window's smallest and default sizes (the light theme is looked at by
// direct.e2e.mjs after its journeys).
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
  agentConversationOf, agentMessage, findElementsByValue, historyOf, historyRoute, loadDemo, stressText, writeScenario,
} from "./direct-scenario.mjs";
import { lookAround, lookAtInbox } from "./direct-look.mjs";
import { journey } from "./lib/harness.mjs";

const base = loadDemo();
const room = agentConversationOf(base);
const opening = historyOf(base, room.id);
const last = opening.reduce((most, item) => Math.max(most, item.sequence), 0);
const scenario = structuredClone(base);
scenario.routes.unshift(
  historyRoute(room.id, [...opening, agentMessage(room.id, { id: room.other_agent_id, name: room.other_display_name }, last + 1, stressText, 1)]),
);
const work = mkdtempSync(join(tmpdir(), "orvek-direct-dark-"));

await journey(
  "direct-dark",
  async ({ page, check }) => {
    findElementsByValue(page);
    await page.clickText("Direct messages", ".top-links button");
    await page.clickText(room.other_display_name, ".room-list button");
    await lookAround(page, check, { light: false, title: room.other_display_name });
    await lookAtInbox(page, check, "dark");
  },
  { scenario: writeScenario(work, "direct-dark", scenario), signedIn: true, theme: "dark" },
);
