// Steps on the agent inspector shared by the journeys.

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
  await page.clear(".inspector-name-input");
  await page.type(".inspector-name-input", to.name);
  await page.clear(".inspector-number");
  await page.type(".inspector-number", String(to.context));
  await page.waitFor(showsSettings, "the edited name and count in the form", undefined, [to.name, String(to.context)]);
  await page.waitForText("Unsaved changes");
  await page.clickText("Save settings", "button[type=submit]");
}
