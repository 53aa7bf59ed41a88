// Steps on the agent inspector shared by the journeys.
import { Keys } from "./lib/harness.mjs";

/** A page script: whether the form shows the name arguments[0] and the count arguments[1]. */
export const showsSettings =
  "return document.querySelector('.inspector-name-input')?.value === arguments[0] && document.querySelector('.inspector-number')?.value === arguments[1];";

/**
 * In the open inspector, waits for the form to show the stored settings
 * `from` (edits made before it fills would be overwritten by it), writes the
 * name and context count of `to`, and saves them.
 */
export async function saveAgentSettings(page, from, to) {
  await page.waitFor(showsSettings, "the stored settings in the form", 15000, [from.name, String(from.context)]);
  await emptyField(page, ".inspector-name-input");
  await page.type(".inspector-name-input", to.name);
  // Half of a field at the scroll area's lower edge lies under the footer,
  // where the driver's clicks would land: the field is brought to the middle.
  await page.execute("document.querySelector('.inspector-number').scrollIntoView({ block: 'center' });");
  await emptyField(page, ".inspector-number");
  await page.type(".inspector-number", String(to.context));
  await page.waitFor(showsSettings, "the edited name and count in the form", undefined, [to.name, String(to.context)]);
  await page.waitForText("Unsaved changes");
  await page.clickText("Save settings", ".inspector-footer button");
}

/**
 * Empties a field of the form as a person does, by selecting its text and
 * deleting it: a field emptied by script alone gets its value back when the
 * form renders again before the next key (a refresh of the page's lists).
 */
async function emptyField(page, css) {
  await page.click(css);
  await page.press([Keys.control, "a"]);
  await page.press([Keys.backspace]);
  await page.waitFor("return document.querySelector(arguments[0])?.value === '';", `${css} to be empty`, undefined, [css]);
}
