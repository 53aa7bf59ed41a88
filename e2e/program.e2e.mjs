// The real program, driven by WebKitWebDriver through its --automation
// start flag, under a private X display: the embedded page loads on the
// local origin with the security policy, and a page script's `desktop` call
// goes through the command bridge to the dispatcher and back (nobody is
// signed in, so `session` answers no revision). A call with another command
// name and an unreadable request are refused with plain text.
import { spawn, spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const top = join(dirname(fileURLToPath(import.meta.url)), "..");
const build = process.env.ORVEK_BUILD_DIR ?? join(top, "build");
const program = join(build, "bin", "orvek");
const driver = "/usr/bin/WebKitWebDriver";
const version = JSON.parse(readFileSync(join(top, "package.json"), "utf8")).version;

if (!process.env.DISPLAY && process.env.ORVEK_IN_DISPLAY !== "1") {
  const result = spawnSync(join(top, "scripts", "with-display"), [process.execPath, fileURLToPath(import.meta.url)], {
    stdio: "inherit",
  });
  process.exit(result.status ?? 1);
}

if (!existsSync(program) || !existsSync(driver)) {
  console.log(`FAIL - ${existsSync(program) ? driver : program} is missing (make build, scripts/install-deps)`);
  process.exit(1);
}

const failures = [];
function check(condition, message) {
  if (!condition) failures.push(message);
  console.log(`${condition ? "ok" : "FAIL"} - ${message}`);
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

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function webdriver(base, method, path, body) {
  const response = await fetch(`${base}${path}`, {
    method,
    headers: body === undefined ? {} : { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const answer = await response.json();
  if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(answer.value)}`);
  return answer.value;
}

const home = mkdtempSync(join(tmpdir(), "orvek-e2e-"));
const port = await freePort();
const base = `http://127.0.0.1:${port}`;
const env = {
  ...process.env,
  XDG_DATA_HOME: join(home, "data"),
  XDG_CACHE_HOME: join(home, "cache"),
  QUENDRAL_CONFIG_DIR: join(home, "config"),
  QUENDRAL_DAEMON_STATE_DIR: join(home, "runtime"),
  NO_AT_BRIDGE: "1",
};
const server = spawn(driver, [`--port=${port}`], { env, stdio: ["ignore", "ignore", "inherit"] });
let session;
try {
  let ready = false;
  for (let i = 0; i < 200 && !ready; i += 1) {
    try {
      ready = (await webdriver(base, "GET", "/status")).ready === true;
    } catch {
      await sleep(50);
    }
  }
  check(ready, "WebKitWebDriver is ready");

  session = (
    await webdriver(base, "POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: program, args: ["--automation"] } } },
    })
  ).sessionId;
  check(typeof session === "string", "a WebDriver session drives the program");

  const script = (body, args = []) =>
    webdriver(base, "POST", `/session/${session}/execute/async`, { script: body, args });

  let url = "";
  for (let i = 0; i < 200 && !url.startsWith("orvek://app/"); i += 1) {
    url = await webdriver(base, "GET", `/session/${session}/url`);
    if (!url.startsWith("orvek://app/")) await sleep(50);
  }
  check(url.startsWith("orvek://app/"), `the window shows the local origin (${url})`);
  check((await webdriver(base, "GET", `/session/${session}/title`)) === "ORVEK", "the page is titled ORVEK");

  const answer = await script(`
    const done = arguments[arguments.length - 1];
    window.__ORVEK__.invoke("desktop", {request: {op: "session"}})
      .then((value) => done({ok: value}), (error) => done({err: error}));`);
  check(
    answer.ok && answer.ok.revision === null && answer.ok.version === version && answer.ok.signing_out === false,
    `a desktop call reaches the dispatcher: ${JSON.stringify(answer)}`,
  );

  const refused = await script(`
    const done = arguments[arguments.length - 1];
    const outcomes = [];
    const settle = (promise) => promise.then(() => "resolved", (error) => typeof error);
    Promise.all([
      settle(window.__ORVEK__.invoke("plugin:window|close", {})),
      settle(window.__ORVEK__.invoke("desktop", {request: {op: "no_such_op"}})),
    ]).then(done);`);
  check(
    JSON.stringify(refused) === JSON.stringify(["string", "string"]),
    `another command and an unreadable request are refused with text: ${JSON.stringify(refused)}`,
  );

  const stale = await script(`
    const done = arguments[arguments.length - 1];
    window.__ORVEK__.invoke("desktop", {request: {op: "inbox", revision: "${"0".repeat(64)}"}})
      .then((value) => done({ok: value}), (error) => done({err: error}));`);
  check(
    stale.err && stale.err.status === 401 && stale.err.code === "session_changed",
    `an ErrorReply reaches the page as {status, code}: ${JSON.stringify(stale)}`,
  );
} catch (error) {
  check(false, `the session ran: ${error.message}`);
} finally {
  if (session) {
    try {
      await webdriver(base, "DELETE", `/session/${session}`);
    } catch {
      // the driver ends the program with the session
    }
  }
  server.kill("SIGTERM");
  await new Promise((resolve) => server.once("exit", resolve));
  rmSync(home, { recursive: true, force: true });
}

console.log(`program: ${failures.length === 0 ? "all checks passed" : `${failures.length} failed`}`);
process.exit(failures.length === 0 ? 0 : 1);
