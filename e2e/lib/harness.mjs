// What every journey through the real program needs: a private X display,
// the fake runtime serving a scenario (and recording every request), the
// program driven by WebKitWebDriver through its --automation start flag,
// small WebDriver verbs that wait on what the page shows, and screenshots
// kept under build/artifacts/ for a person to look at.
//
//   import { journey } from "./lib/harness.mjs";
//   await journey("shell", async (run) => {
//     const { page, fake, check } = run;
//     await page.waitForText("Sign in");
//     await page.click("button.primary");
//     check((await fake.requests("/v1/auth/device")).length === 1, "one device code asked for");
//     await page.screenshot("signed-in");
//   });
//
// Options of `journey(name, body, options)`:
//   scenario  path of a scenario file (default: the demo scenario); the run
//             works on a copy, so `fake.switchScenario` never touches it
//   living    true: the fake runtime serves it in living mode, keeping what
//             is written as `make run` does
//   theme     "light" (default) or "dark": the desktop's colour scheme the
//             program starts with (the page follows the system's)
//   locale    "en" or "zh-CN": stored before the page first renders its texts
//             (the page is reloaded once to pick it up)
//   signedIn  true: a session is stored before the program starts (the fake
//             must accept its token; the demo scenario does)
//   size      [width, height] of the window (default 1040 x 700)
//
// Besides page, fake and check, the body gets `replaceSession(token)`, which
// stores another session in place of the one stored, as a sign-in elsewhere
// would.
//
// Every check prints "ok - ..." or "FAIL - ..."; the run ends with the line
// "<name>: N passed, N failed" and the process's exit code says the same.
import { spawn, spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { appendFileSync, existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Fake, build, demoScenario, fakeProgram, top, waitUntil } from "./fake-runtime.mjs";

export { build, demoScenario, top, waitUntil };
const program = join(build, "bin", "orvek");
const driverProgram = "/usr/bin/WebKitWebDriver";
export const artifacts = join(build, "artifacts");

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Re-runs the calling script inside a private display unless it has one. */
export function ensureDisplay(script) {
  if (process.env.DISPLAY || process.env.ORVEK_IN_DISPLAY === "1") return;
  const result = spawnSync(join(top, "scripts", "with-display"), [process.execPath, script], { stdio: "inherit" });
  process.exit(result.status ?? 1);
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// --- WebDriver ------------------------------------------------------------------

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

class Page {
  constructor(base, name) {
    this.base = base;
    this.name = name;
  }

  async command(method, path, body, timeout = 20000) {
    const response = await fetch(`${this.base}${path}`, {
      method,
      headers: body === undefined ? {} : { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeout),
    });
    const answer = await response.json();
    if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(answer.value)}`);
    return answer.value;
  }

  session(method, path, body, timeout) {
    return this.command(method, `/session/${this.id}${path}`, body, timeout);
  }

  /** Runs `body` (a function body; `arguments` holds `args`) in the page and returns its value. */
  execute(body, args = []) {
    return this.session("POST", "/execute/sync", { script: body, args });
  }

  /** Like execute, for a body that calls `arguments[arguments.length - 1]` with its value. */
  executeAsync(body, args = []) {
    return this.session("POST", "/execute/async", { script: body, args });
  }

  url() {
    return this.session("GET", "/url");
  }

  /** The visible text of the whole page. */
  text() {
    return this.execute("return document.body ? document.body.innerText : '';");
  }

  async elements(css) {
    const found = await this.session("POST", "/elements", { using: "css selector", value: css });
    return found.map((entry) => entry[ELEMENT]);
  }

  /** Waits for the first element matching `css` and returns its WebDriver id. */
  find(css, timeout) {
    return waitUntil(async () => (await this.elements(css))[0], `an element ${css}`, timeout);
  }

  /** Waits for the page's text to contain `text` (a string or a RegExp). */
  waitForText(text, timeout) {
    const test = typeof text === "string" ? (value) => value.includes(text) : (value) => text.test(value);
    return waitUntil(async () => test(await this.text()), `the text ${text}`, timeout);
  }

  /** Waits for the page's text to no longer contain `text`. */
  waitForNoText(text, timeout) {
    return waitUntil(async () => !(await this.text()).includes(text), `the text ${text} to go`, timeout);
  }

  /** Waits until `body` (run in the page) returns a truthy value, and returns it. */
  waitFor(body, what, timeout, args = []) {
    return waitUntil(() => this.execute(body, args), what ?? body, timeout);
  }

  async click(css, timeout) {
    const element = await this.find(css, timeout);
    await this.session("POST", `/element/${element}/click`, {});
  }

  /**
   * Clicks the first element matching `css` (default: any button, link, tab
   * or element with a role of one) whose visible text or accessible label
   * contains `text`.
   */
  async clickText(text, css = "button, a, [role=button], [role=tab], [role=option], [role=menuitem], [role=radio], label") {
    const element = await waitUntil(async () => {
      const id = await this.execute(
        `const [css, text] = arguments;
         for (const node of document.querySelectorAll(css)) {
           const label = (node.innerText || "") + " " + (node.getAttribute("aria-label") || "") + " " + (node.getAttribute("title") || "");
           if (label.includes(text) && node.getClientRects().length > 0) {
             node.setAttribute("data-e2e-target", "1");
             return true;
           }
         }
         return false;`,
        [css, text],
      );
      if (!id) return null;
      const [found] = await this.elements("[data-e2e-target='1']");
      await this.execute("document.querySelectorAll('[data-e2e-target]').forEach((n) => n.removeAttribute('data-e2e-target'));");
      return found;
    }, `a control ${css} saying ${text}`);
    await this.session("POST", `/element/${element}/click`, {});
  }

  /** Types `text` into the element matching `css` (after clicking it). */
  async type(css, text, timeout) {
    const element = await this.find(css, timeout);
    await this.session("POST", `/element/${element}/click`, {});
    await this.session("POST", `/element/${element}/value`, { text });
  }

  /** Empties the text field matching `css`. */
  async clear(css) {
    const element = await this.find(css);
    await this.session("POST", `/element/${element}/clear`, {});
    await this.waitFor("return arguments[0].value === '';", `${css} to be empty`, undefined, [{ [ELEMENT]: element }]);
  }

  /**
   * Presses keys in the focused element: `keys` is an array of WebDriver key
   * values held together, e.g. [Keys.control, Keys.enter].
   */
  async press(keys) {
    const down = keys.map((value) => ({ type: "keyDown", value }));
    const up = [...keys].reverse().map((value) => ({ type: "keyUp", value }));
    await this.session("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions: [...down, ...up] }] });
    await this.session("DELETE", "/actions");
  }

  /** Sets the outer size of the program's window. */
  async resize(width, height) {
    await this.session("POST", "/window/rect", { width, height });
    await waitUntil(
      () => this.execute("return [window.innerWidth, window.innerHeight];").then(([w, h]) => w > 0 && h > 0),
      "the window to take its new size",
    );
  }

  /**
   * Stores the page's language and reloads the page so that it shows it.
   * "orvek.locale" is the page's own storage key for the chosen language.
   */
  async setLocale(locale) {
    await this.execute("localStorage.setItem('orvek.locale', arguments[0]); location.reload();", [locale]);
    await waitUntil(
      () => this.execute("return document.readyState === 'complete' && document.documentElement.lang === arguments[0];", [locale]),
      `the page in ${locale}`,
      15000,
    );
  }

  /**
   * Saves a PNG of the window under build/artifacts/<suite>/<name>.png and
   * returns its path. WebDriver takes the picture; when it cannot, the X
   * server's copy of the program's window is taken instead.
   */
  async screenshot(name) {
    const folder = join(artifacts, this.name);
    mkdirSync(folder, { recursive: true });
    const file = join(folder, `${name}.png`);
    // A picture right after a resize or a click may otherwise show the frame before.
    await this.executeAsync("const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));");
    if (this.pictures !== "x11") {
      try {
        const data = await this.session("GET", "/screenshot", undefined, 10000);
        writeFileSync(file, Buffer.from(data, "base64"));
        return file;
      } catch (error) {
        console.log(`(WebDriver took no screenshot: ${error.message}; taking the window from the X server)`);
        this.pictures = "x11";
      }
    }
    const search = spawnSync("xdotool", ["search", "--onlyvisible", "--name", "^ORVEK$"], { encoding: "utf8" });
    const window = search.stdout.trim().split("\n").filter(Boolean).pop();
    if (!window) throw new Error("no visible ORVEK window to take a picture of");
    const taken = spawnSync("import", ["-window", window, file], { encoding: "utf8" });
    if (taken.status !== 0) throw new Error(`import failed: ${taken.stderr}`);
    return file;
  }

  /**
   * Problems a person would see at this size: the page scrolling sideways,
   * text cut off by its box, raw text keys, and spacing of the kit that did
   * not take effect. Returns a list of
   * descriptions, empty when the page looks whole.
   */
  problems() {
    return this.execute(`
      const found = [];
      const root = document.scrollingElement || document.documentElement;
      if (root.scrollWidth > root.clientWidth + 1) found.push("the page scrolls sideways (" + root.scrollWidth + " > " + root.clientWidth + ")");
      for (const node of document.querySelectorAll("body *")) {
        const style = getComputedStyle(node);
        if (style.visibility === "hidden" || style.display === "none" || node.getClientRects().length === 0) continue;
        // A label kept for assistive technology only is clipped to a pixel on purpose.
        const box = node.getBoundingClientRect();
        if (box.width <= 1 && box.height <= 1) continue;
        const clips = style.overflowX === "hidden" || style.overflowX === "clip";
        const ellipsis = style.textOverflow === "ellipsis";
        if (clips && !ellipsis && node.scrollWidth > node.clientWidth + 1 && node.clientWidth > 0 && node.childElementCount === 0 && node.textContent.trim()) {
          found.push("text cut off: " + node.textContent.trim().slice(0, 60));
        }
      }
      // The spacing the kit's elements carry as attributes reaches them (kit.css).
      const probe = document.createElement("div");
      document.body.append(probe);
      const spacing = (step) => {
        probe.style.paddingTop = "var(--spacing-" + step + ")";
        return getComputedStyle(probe).paddingTop;
      };
      for (const node of document.querySelectorAll("[data-gap], [data-padding-block], [data-padding-inline]")) {
        const style = getComputedStyle(node);
        for (const [name, shown] of [["data-gap", style.rowGap], ["data-padding-block", style.paddingTop], ["data-padding-inline", style.paddingLeft]]) {
          const step = node.getAttribute(name);
          if (step !== null && shown !== spacing(step)) found.push("kit spacing " + name + "=" + step + " not applied: " + node.className);
        }
      }
      probe.remove();
      const text = document.body.innerText;
      const raw = text.match(/\\b[a-z]+[A-Z][A-Za-z]+(?:_[a-z_]+)?\\b/g) || [];
      for (const word of raw) if (/^(localModel|topic|workspace|agent|login|session|inbox|device|action)[A-Z_]/.test(word)) found.push("raw text key: " + word);
      return found.slice(0, 20);`);
  }
}

export const Keys = { enter: "\uE007", control: "\uE009", escape: "\uE00C", arrowUp: "\uE013", arrowDown: "\uE015", tab: "\uE004", backspace: "\uE003", meta: "\uE03D" };

// --- the journey ------------------------------------------------------------------

/** The session revision the program computes for a stored session. */
export function sessionRevision(apiBase, token, expiresUtc) {
  return createHash("sha256").update(`${apiBase}\0${token}\0${expiresUtc}`).digest("hex");
}

/**
 * Writes a stored session into the configuration folder the way the program
 * keeps it: one owner-only file per API base, named by the SHA-256 of the
 * canonical API base.
 */
function storeSession(configDir, apiBase, token, expiresAt) {
  mkdirSync(configDir, { recursive: true, mode: 0o700 });
  const name = `session-${createHash("sha256").update(apiBase).digest("hex")}.json`;
  writeFileSync(join(configDir, name), JSON.stringify({ token, expires_at: expiresAt }), { mode: 0o600 });
}

export async function journey(name, body, options = {}) {
  const { passed, failed } = await runJourney(name, body, options);
  console.log(`${name}: ${passed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}

/**
 * One program run as `journey` makes it, without ending the process: for a
 * suite of several runs (another theme needs another start). Returns the
 * counts of passed and failed checks.
 */
export async function runJourney(name, body, options = {}) {
  ensureDisplay(process.argv[1]);
  const failures = [];
  let passed = 0;
  const check = (condition, message) => {
    if (condition) passed += 1;
    else failures.push(message);
    console.log(`${condition ? "ok" : "FAIL"} - ${message}`);
    return condition;
  };
  for (const needed of [program, fakeProgram, driverProgram]) {
    if (!existsSync(needed)) {
      console.log(`FAIL - ${needed} is missing (make build, scripts/install-deps)`);
      return { passed: 0, failed: 1 };
    }
  }

  const work = mkdtempSync(join(tmpdir(), `orvek-e2e-${name}-`));
  const fake = new Fake(work, options.scenario ?? demoScenario, { living: options.living === true });
  const port = await freePort();
  const page = new Page(`http://127.0.0.1:${port}`, name);
  const config = join(work, "config");
  const apiBase = options.apiBase ?? "https://api.quendral.example";
  if (options.signedIn) storeSession(config, apiBase, options.token ?? "hmn1_demo", "2099-01-01T00:00:00Z");
  const env = {
    ...process.env,
    XDG_DATA_HOME: join(work, "data"),
    XDG_CACHE_HOME: join(work, "cache"),
    QUENDRAL_CONFIG_DIR: config,
    QUENDRAL_DAEMON_STATE_DIR: fake.dir,
    NO_AT_BRIDGE: "1",
    // WebKit's GPU process may still be writing its shader cache while the
    // run's folder is removed.
    MESA_SHADER_CACHE_DISABLE: "true",
    GTK_THEME: options.theme === "dark" ? "Adwaita:dark" : "Adwaita",
  };
  delete env.QUENDRAL_TOKEN;
  delete env.QUENDRAL_AGENT_ONLY;
  delete env.QUENDRAL_API_URL;
  let driver;
  /** Replaces the stored session, as another sign-in would: the program reads it at its next session read. */
  const replaceSession = (token) => storeSession(config, apiBase, token, "2099-01-01T00:00:00Z");
  const run = { page, fake, check, work, sleep, waitUntil, Keys, replaceSession };
  try {
    await fake.start();
    driver = spawn(driverProgram, [`--port=${port}`], { env, stdio: ["ignore", "ignore", "inherit"] });
    await waitUntil(async () => (await page.command("GET", "/status")).ready === true, "WebKitWebDriver to be ready");
    const session = await page.command("POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: program, args: ["--automation"] } } },
    });
    page.id = session.sessionId;
    await waitUntil(async () => (await page.url()).startsWith("orvek://app/"), "the page on the local origin");
    await page.waitFor("return document.readyState === 'complete';", "the page to load");
    if (options.size) await page.resize(...options.size);
    if (options.locale) await page.setLocale(options.locale);
    await body(run);
  } catch (error) {
    check(false, `${name} ran to its end: ${error.stack ?? error}`);
    if (page.id) {
      try {
        await page.screenshot("failure");
        console.log(`(the page at the failure: ${join(artifacts, name, "failure.png")})`);
      } catch {
        // no picture; the failure above says what went wrong
      }
    }
  } finally {
    if (page.id) {
      try {
        await page.command("DELETE", `/session/${page.id}`);
      } catch {
        // the driver ends the program with the session
      }
    }
    if (driver) {
      driver.kill("SIGTERM");
      await new Promise((resolve) => driver.once("exit", resolve));
    }
    await fake.stop();
    if (failures.length && process.env.ORVEK_E2E_KEEP) {
      appendFileSync(join(work, "failures.txt"), failures.join("\n"));
      console.log(`(kept ${work})`);
    } else {
      rmSync(work, { recursive: true, force: true, maxRetries: 5 });
    }
  }
  return { passed, failed: failures.length };
}
