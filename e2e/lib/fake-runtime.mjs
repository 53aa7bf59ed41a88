// The fake runtime program (build/bin/orvek-fake-runtime) as the journeys and
// the page's test of the living demo drive it: started on a private state
// folder with a copy of a scenario, every request recorded, the scenario
// switched mid-run, and requests sent to it straight over its socket.
//
//   const fake = await startFake({ living: true });
//   const { status, code, json } = await fake.ask("GET", "/v1/dm?limit=100");
//   await fake.stop();
import { spawn } from "node:child_process";
import { copyFileSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { request as httpRequest } from "node:http";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

export const top = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
export const build = process.env.ORVEK_BUILD_DIR ?? join(top, "build");
export const demoScenario = join(top, "tests", "fake-runtime", "demo-scenario.json");
export const fakeProgram = join(build, "bin", "orvek-fake-runtime");

/** Polls `probe` until it returns a truthy value; throws `what` after `timeout` ms. */
export async function waitUntil(probe, what, timeout = 10000, every = 50) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (error) {
      last = error;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}${last ? ` (${last.message})` : ""}`);
    await new Promise((resolve) => setTimeout(resolve, every));
  }
}

export class Fake {
  /**
   * `work` is a private folder of the run; `scenario` the scenario file to
   * serve (a copy, so switchScenario never touches it); `living` serves it
   * in living mode.
   */
  constructor(work, scenario, { living = false } = {}) {
    this.dir = join(work, "runtime");
    this.scenarioPath = join(work, "scenario.json");
    this.recordPath = join(work, "record.jsonl");
    this.living = living;
    copyFileSync(scenario, this.scenarioPath);
    writeFileSync(this.recordPath, "");
    this.output = "";
  }

  async start() {
    if (!existsSync(fakeProgram)) throw new Error(`${fakeProgram} is missing: build it first (make native)`);
    const args = ["--state-dir", this.dir, "--scenario", this.scenarioPath, "--record", this.recordPath];
    if (this.living) args.push("--living");
    this.process = spawn(fakeProgram, args, { stdio: ["ignore", "pipe", "inherit"] });
    this.process.stdout.on("data", (chunk) => {
      this.output += chunk.toString();
    });
    await waitUntil(() => this.output.includes("listening "), "the fake runtime to listen");
    this.socketPath = /^listening (.*)$/m.exec(this.output)[1];
  }

  /** The scenario now served, as an object (edit it and pass it to switchScenario). */
  scenario() {
    return JSON.parse(readFileSync(this.scenarioPath, "utf8"));
  }

  /** Serves another scenario from now on (route sequences start over). */
  async switchScenario(scenario) {
    const before = this.output.split("reloaded").length;
    writeFileSync(this.scenarioPath, typeof scenario === "string" ? readFileSync(scenario) : JSON.stringify(scenario));
    this.process.kill("SIGHUP");
    await waitUntil(() => this.output.split("reloaded").length > before, "the fake runtime to reload its scenario");
  }

  /**
   * Every request recorded so far, identity requests left out; with `path`,
   * those whose target without its query equals it; with `method`, only that
   * method. Bodies that are JSON come parsed as `json`.
   */
  requests(path, method) {
    return readFileSync(this.recordPath, "utf8")
      .split("\n")
      .filter(Boolean)
      .map((line) => JSON.parse(line))
      .filter((request) => request.target !== "/local/v1/info")
      .filter((request) => path === undefined || request.target.split("?")[0] === path)
      .filter((request) => method === undefined || request.method === method)
      .map((request) => {
        let json;
        try {
          json = request.body ? JSON.parse(request.body) : undefined;
        } catch {
          json = undefined;
        }
        return { ...request, json, header: (name) => request.headers.find(([key]) => key.toLowerCase() === name)?.[1] };
      });
  }

  /** Waits until `count` requests match `requests(path, method)`, and returns them. */
  async waitForRequests(path, method, count = 1, timeout = 10000) {
    return waitUntil(() => {
      const found = this.requests(path, method);
      return found.length >= count ? found : null;
    }, `${count} ${method ?? ""} ${path} request(s) at the fake runtime`, timeout);
  }

  /**
   * Sends one request over the runtime's socket, as the program would send
   * it (`json` as the body, `headers` beside it), and answers its status,
   * its error code and its body read as JSON (none when there is none).
   */
  ask(method, target, { json, headers = {} } = {}) {
    const body = json === undefined ? undefined : JSON.stringify(json);
    const sent = { host: "localhost", ...headers };
    if (body !== undefined) Object.assign(sent, { "content-type": "application/json", "content-length": Buffer.byteLength(body) });
    return new Promise((resolve, reject) => {
      const request = httpRequest({ socketPath: this.socketPath, method, path: target, headers: sent }, (response) => {
        let text = "";
        response.setEncoding("utf8");
        response.on("data", (chunk) => {
          text += chunk;
        });
        response.on("end", () =>
          resolve({ status: response.statusCode, code: response.headers["x-quendral-error-code"], json: text ? JSON.parse(text) : undefined }),
        );
      });
      request.on("error", reject);
      request.end(body);
    });
  }

  async stop() {
    if (!this.process || this.process.exitCode !== null) return;
    this.process.kill("SIGTERM");
    await new Promise((resolve) => this.process.once("exit", resolve));
  }
}

/**
 * Starts the fake runtime on a folder of its own, serving `scenario` (the
 * demo scenario when not given); `stop()` ends it and removes the folder.
 */
export async function startFake({ scenario = demoScenario, living = false } = {}) {
  const work = mkdtempSync(join(tmpdir(), "orvek-fake-"));
  const fake = new Fake(work, scenario, { living });
  const stop = fake.stop.bind(fake);
  fake.stop = async () => {
    await stop();
    rmSync(work, { recursive: true, force: true });
  };
  try {
    await fake.start();
  } catch (error) {
    await fake.stop();
    throw error;
  }
  return fake;
}
