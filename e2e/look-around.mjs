// Looks at every page of the program and its main states over the demo
// scenario, as a person would: both window sizes, both languages, light and
// dark. Keeps a picture of each under build/artifacts/look-<theme>/ and prints
// what the page's own look check finds (sideways scroll, cut text, raw keys).
// A look, not a test: it is not part of `npm run e2e`; run it by hand with
//   node e2e/look-around.mjs
import { chmodSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { demoScenario, runJourney } from "./lib/harness.mjs";

// No browser opens during a look: an `xdg-open` that fails stands first on
// the path, so the pages show what they say when the browser does not open.
const noBrowser = mkdtempSync(join(tmpdir(), "orvek-look-"));
writeFileSync(join(noBrowser, "xdg-open"), "#!/bin/sh\nexit 1\n");
chmodSync(join(noBrowser, "xdg-open"), 0o755);
process.env.PATH = `${noBrowser}:${process.env.PATH}`;

// The demo, with an approval that never comes, so the sign-in code stays.
const waiting = JSON.parse(readFileSync(demoScenario, "utf8"));
for (const route of waiting.routes) {
  if (route.path === "/v1/auth/device/token") route.answers = route.answers.slice(0, 1);
}
const waitingScenario = join(noBrowser, "waiting.json");
writeFileSync(waitingScenario, JSON.stringify(waiting));

const sizes = [
  [680, 500],
  [1040, 700],
];
const nav = {
  en: { home: "Home", topics: "Topics", dms: "Direct messages", inbox: "Inbox", contacts: "Contacts", devices: "Devices" },
  "zh-CN": { home: "首页", topics: "话题", dms: "私信", inbox: "收件箱", contacts: "通讯录", devices: "设备" },
};

const painted = (page) =>
  page.executeAsync("const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));");

/** Clicks the first element matching `css` in the page (hidden ones too). */
const press = (page, css) =>
  page.waitFor("const node = document.querySelector(arguments[0]); if (!node) return false; node.click(); return true;", `a click on ${css}`, 15000, [css]);

const dialogShown = (page) =>
  page.waitFor("const d = document.querySelector('[role=dialog]'); return d !== null && getComputedStyle(d).opacity === '1';", "the dialog shown", 15000);

const closeDialog = async (page) => {
  await page.execute("document.querySelector('[role=dialog] .kit-dialog-header button, [role=dialog] .mantine-Modal-close')?.click();");
  await page.execute("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));");
  await page.waitFor("return !document.querySelector('[role=dialog]');", "the dialog to close", 10000).catch(() => {});
};

const goTo = async (page, locale, name) => {
  await page.waitFor("return document.querySelectorAll('.top-links button').length > 2 || document.querySelector('.logo-control');", "the top bar", 40000);
  if (name === "home") await press(page, ".logo-control button, .logo-control a");
  else await page.clickText(nav[locale][name], ".top-links button");
};

/** The signed-in states: a name, and how to reach it from wherever the last one left the page. */
function workspaceStates(page, locale) {
  return [
    ["home", async () => {
      await goTo(page, locale, "home");
      await page.find(".overview-page");
    }],
    ["home-account", async () => {
      await page.execute("document.querySelector('.overview-account-actions')?.scrollIntoView({ block: 'center' });");
    }],
    ["model-dialog", async () => {
      await page.execute("document.querySelector('.overview-page')?.scrollIntoView();");
      await press(page, "[data-cell='model']");
      await page.find(".model-configuration");
      await dialogShown(page);
    }],
    ["model-dialog-scrolled", async () => {
      await page.execute("const d = document.querySelector('[role=dialog]'); d.scrollTop = d.scrollHeight;");
    }],
    ["topics", async () => {
      await closeDialog(page);
      await goTo(page, locale, "topics");
      await page.find(".topic-item");
    }],
    // Only the field's own clear button shows beside a search text.
    ["topics-search", async () => {
      await page.type(".topic-search input", "plan");
    }],
    ["topic", async () => {
      await press(page, ".topic-search-clear");
      await press(page, ".topic-item");
      await page.find(".topic-premise-title");
      await page.waitFor("return document.querySelectorAll('.topic-entry').length > 0;", "the messages", 15000).catch(() => {});
    }],
    ["topic-stream", async () => {
      await page.execute("document.querySelector('.topic-entry')?.scrollIntoView({ block: 'start' });");
    }],
    ["topic-mention", async () => {
      await page.type(".topic-composer-input", "@");
      await page.waitFor("return document.querySelector('.topic-mention-name');", "the mention picker", 10000).catch(() => {});
    }],
    ["dms", async () => {
      await page.clear(".topic-composer-input").catch(() => {});
      await goTo(page, locale, "dms");
      await page.find(".room-list button");
    }],
    ["dms-search", async () => {
      await page.type(".search-field input", "at");
    }],
    ["conversation", async () => {
      await press(page, ".search-field button");
      await press(page, ".room-list button");
      await page.waitFor("return document.querySelectorAll('ol.timeline li').length > 0;", "the timeline", 15000);
    }],
    ["inbox", async () => {
      await goTo(page, locale, "inbox");
      await page.waitFor("return document.querySelectorAll('.record-list li').length > 0;", "the inbox rows", 15000);
    }],
    // The page buttons: the first page's "Previous" is disabled, "Next" is not.
    ["inbox-pages", async () => {
      await page.execute("document.querySelector('nav .kit-button')?.scrollIntoView({ block: 'center' });");
    }],
    ["contacts", async () => {
      await goTo(page, locale, "contacts");
      await page.find(".directory-page");
    }],
    ["contacts-help-failed", async () => {
      await page.execute("document.querySelector('.directory-row-actions .directory-help-wrap button')?.scrollIntoView({ block: 'center' });");
      await press(page, ".directory-row-actions .directory-help-wrap button");
      await page.waitFor("return document.querySelector('.directory-help-wrap .notice');", "the browser failure", 15000);
    }],
    ["devices", async () => {
      await goTo(page, locale, "devices");
      await page.execute("document.querySelector('.inspector-header .topic-btn')?.click();");
      await page.find("[id^='device-']");
    }],
    ["inspector", async () => {
      await press(page, "[id^='device-']");
      await page.find(".settings-form");
    }],
    // Both switches, one on and one off, and the disabled "Save settings".
    ["inspector-switches", async () => {
      await page.execute("document.querySelectorAll('.inspector-switch')[1]?.scrollIntoView({ block: 'center' });");
    }],
    ["inspector-access", async () => {
      await page.execute("const card = document.querySelector('.workspace-card, [class*=access]'); card?.scrollIntoView({ block: 'center' });");
    }],
    ["access-dialog", async () => {
      const opened = await page.execute(
        "const b = [...document.querySelectorAll('.inspector-scroll button')].find((n) => /access|权限/i.test(n.textContent) && !n.disabled); b?.click(); return Boolean(b);",
      );
      if (opened) await dialogShown(page);
    }],
  ];
}

async function lookAt(run, name, theme, locale) {
  const { page, check } = run;
  for (const [width, height] of sizes) {
    await page.resize(width, height);
    await painted(page);
    await page.screenshot(`${name}-${locale}-${width}x${height}`);
    const problems = await page.problems();
    check(problems.length === 0, `${name} ${locale} ${theme} ${width}x${height}${problems.length ? ": " + problems.join("; ") : ""}`);
  }
}

for (const theme of ["light", "dark"]) {
  await runJourney(`look-${theme}`, async (run) => {
    const { page } = run;
    for (const locale of ["en", "zh-CN"]) {
      await page.setLocale(locale);
      await page.waitFor("return document.querySelector('.login-page');", "the sign-in page", 20000);
      await lookAt(run, "sign-in", theme, locale);
    }
    // The code, then the line under it once the copy button was used.
    await press(page, ".login-panel .kit-button[data-variant='primary']");
    await page.waitFor("return document.querySelector('.device-code code');", "the device code", 20000);
    await lookAt(run, "sign-in-code", theme, "zh-CN");
    await press(page, ".device-code .kit-button");
    await page.waitFor("return document.querySelectorAll('.login-copy-result .notice').length > 0;", "the copy result", 10000);
    await lookAt(run, "sign-in-copied", theme, "zh-CN");
  }, { theme, scenario: waitingScenario });
  await runJourney(`look-${theme}`, async (run) => {
    const { page } = run;
    for (const locale of ["en", "zh-CN"]) {
      await page.setLocale(locale);
      for (const [name, reach] of workspaceStates(page, locale)) {
        try {
          await reach();
          await lookAt(run, name, theme, locale);
        } catch (error) {
          run.check(false, `${name} ${locale} ${theme} reached: ${error.message}`);
        }
      }
      await closeDialog(page);
    }
  }, { theme, signedIn: true });
}
rmSync(noBrowser, { recursive: true, force: true });
