// The shell's journey through the real program over the demo scenario, as
// the light and the dark run make it: the program starts signed out on
// the sign-in page, gets a device code, polls once pending and once granted,
// opens the signed-in shell with its top bar, and returns to the sign-in
// page with its notice when the runtime answers 401. On the way the sign-in
// page and the shell are looked at in both sizes and both languages.

const sizes = [
  [680, 500],
  [1040, 700],
];
const signInTitle = { en: "Sign in to ORVEK", "zh-CN": "登录 ORVEK" };
const navLabel = { en: "Workspace navigation", "zh-CN": "工作区导航" };
const code = "DMQX-7K4P";

/** The selector of the top bar, whatever the language. */
const topBar = "nav[aria-label]";

/**
 * Shows the page in both languages and both sizes: each must neither scroll
 * sideways nor cut a text nor show a raw key; a picture of each is kept.
 */
async function lookAt(run, name, theme, shown) {
  const { page, check } = run;
  for (const locale of ["en", "zh-CN"]) {
    await page.setLocale(locale);
    await shown(locale);
    for (const [width, height] of sizes) {
      await page.resize(width, height);
      const problems = await page.problems();
      check(problems.length === 0, `${name} in ${locale} at ${width} x ${height} looks whole${problems.length ? `: ${problems.join("; ")}` : ""}`);
      await page.screenshot(`${name}-${locale}-${theme}-${width}x${height}`);
    }
  }
  await page.setLocale("en");
  await shown("en");
}

/** The scenario with every route of the runtime answering 401. */
function revoked(scenario) {
  const refused = { status: 401, error_code: "unauthorized", json: { error: "unauthorized" } };
  return {
    ...scenario,
    routes: scenario.routes.map(({ answers: _answers, answer: _answer, ...route }) => ({ ...route, answer: refused })),
  };
}

export async function shellJourney(run, theme) {
  const { page, fake, check } = run;

  await page.waitForText(signInTitle.en);
  await page.waitForText("Get sign-in code");
  check(fake.requests("/v1/auth/device").length === 0, "the program starts signed out and asks for no code by itself");
  await lookAt(run, "sign-in", theme, (locale) => page.waitForText(signInTitle[locale]));

  await page.clickText("Get sign-in code");
  await page.waitForText(code);
  await page.waitForText("Approve this computer");
  check(fake.requests("/v1/auth/device", "POST").length === 1, "one device code is asked for");
  await page.screenshot(`sign-in-code-en-${theme}-1040x700`);
  check((await page.problems()).length === 0, "the sign-in page with the code looks whole");

  const polls = await fake.waitForRequests("/v1/auth/device/token", "POST", 2, 20000);
  check(polls.length === 2, "one poll is pending, the next is granted");
  await page.find(topBar, 15000);
  const label = await page.execute(`return document.querySelector(arguments[0])?.getAttribute("aria-label");`, [topBar]);
  check(label === navLabel.en, `the signed-in shell shows its top bar (${label})`);
  check(
    await page.execute(`return !!document.querySelector('button[aria-label="ORVEK · Dashboard"]');`),
    "the top bar starts with the brand button",
  );
  check(
    await page.execute(`return [...document.querySelectorAll('button[aria-label^="Refresh"]')].length === 1;`),
    "the top bar ends with the refresh button",
  );
  await lookAt(run, "shell", theme, async (locale) => {
    await page.waitFor(
      `return document.querySelector(arguments[0])?.getAttribute("aria-label") === arguments[1];`,
      `the top bar in ${locale}`,
      15000,
      [topBar, navLabel[locale]],
    );
  });

  await fake.switchScenario(revoked(fake.scenario()));
  await page.waitForText("Your session ended. Sign in again to continue.", 30000);
  await page.waitForText(signInTitle.en);
  check(!(await page.execute(`return !!document.querySelector(arguments[0]);`, [topBar])), "the top bar is gone");
  await page.screenshot(`session-ended-en-${theme}-1040x700`);
}
