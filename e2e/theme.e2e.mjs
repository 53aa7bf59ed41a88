// The built page under the program's security policy, in Debian's chromium:
// with the system in dark mode the page background is the dark surface
// token, in light mode the light one; a forced light theme wins over a dark
// system; the boot page, painted before any script runs, has the boot
// state's frame in the theme's colours, in both modes and languages; nothing
// is requested outside the page's own origin, no policy is violated and
// nothing is written to storage about the colour scheme.
/* global window, document, getComputedStyle -- the functions handed to page.evaluate run in the page */
import { createServer } from "node:http";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, extname, join, normalize, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const top = join(dirname(fileURLToPath(import.meta.url)), "..");
const root = join(top, "dist");
const pictures = join(top, "build", "artifacts", "theme");

// The program's content security policy (without the framework's own IPC
// endpoints, which this page does not reach).
const policy = [
  "default-src 'none'",
  "script-src 'self'",
  "style-src 'self' 'unsafe-inline'",
  "font-src 'self' data:",
  "img-src 'self' https://avatars.quendral.example",
  "connect-src 'none'",
  "base-uri 'none'",
  "form-action 'none'",
  "frame-ancestors 'none'",
].join("; ");

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".woff2": "font/woff2",
  ".woff": "font/woff",
  ".ttf": "font/ttf",
  ".svg": "image/svg+xml",
  ".png": "image/png",
};

function serve(request, response) {
  const path = decodeURIComponent(new URL(request.url ?? "/", "http://127.0.0.1").pathname);
  const file = normalize(join(root, path === "/" ? "index.html" : path));
  if (!file.startsWith(root + sep) || !statSync(file, { throwIfNoEntry: false })?.isFile()) {
    response.writeHead(404).end();
    return;
  }
  response.writeHead(200, {
    "content-type": types[extname(file)] ?? "application/octet-stream",
    "content-security-policy": policy,
  });
  response.end(readFileSync(file));
}

// The dark and light values of the page surface token, as computed.
const expected = { dark: "oklch(0.205 0 0)", light: "oklch(1 0 0)" };

const failures = [];
function check(condition, message) {
  if (!condition) failures.push(message);
  console.log(`${condition ? "ok" : "FAIL"} - ${message}`);
}

const server = createServer(serve);
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const origin = `http://127.0.0.1:${server.address().port}`;
const profile = mkdtempSync(join(tmpdir(), "orvek-e2e-theme-"));

const context = await chromium.launchPersistentContext(profile, {
  executablePath: "/usr/bin/chromium",
  headless: true,
  args: [
    "--headless",
    "--no-sandbox",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
  ],
});

try {
  const foreign = [];
  context.on("request", (request) => {
    const url = request.url();
    if (!url.startsWith(`${origin}/`) && !url.startsWith("data:")) foreign.push(url);
  });
  // Stand-in for the program's bridge: every call fails as if the runtime
  // were away, or, on an address with "hold", never answers.
  await context.addInitScript(() => {
    const hold = new URLSearchParams(window.location.search).has("hold");
    Object.defineProperty(window, "__ORVEK__", {
      value: Object.freeze({
        invoke: () => (hold ? new Promise(() => {}) : Promise.reject({ status: 503, code: "daemon_unavailable" })),
      }),
    });
  });

  const page = await context.newPage();
  const violations = [];
  page.on("console", (message) => {
    if (/Content Security Policy|Refused to/i.test(message.text())) violations.push(message.text());
  });
  page.on("pageerror", (error) => violations.push(`page error: ${error.message}`));

  const surface = () =>
    page.evaluate(() => {
      const probe = document.createElement("div");
      probe.style.color = "var(--orvek-surface)";
      document.body.append(probe);
      const token = getComputedStyle(probe).color;
      probe.remove();
      return { token, body: getComputedStyle(document.body).backgroundColor };
    });

  for (const scheme of ["dark", "light"]) {
    await page.emulateMedia({ colorScheme: scheme });
    await page.goto(`${origin}/?orvek_document=1`);
    // The runtime is away, so the page settles on the session page.
    await page.getByRole("heading", { level: 1 }).waitFor();
    const { token, body } = await surface();
    check(token === expected[scheme], `${scheme}: --orvek-surface computes to ${expected[scheme]} (got ${token})`);
    check(body === expected[scheme], `${scheme}: the page background is the ${scheme} surface (got ${body})`);
    const kit = await page.evaluate(() =>
      getComputedStyle(document.documentElement).getPropertyValue("--color-background-surface").trim(),
    );
    check(
      kit.replace(/\s+/g, " ") === expected[scheme],
      `${scheme}: the kit theme's surface token follows the system (got ${kit})`,
    );
    const attribute = await page.evaluate(() => document.documentElement.getAttribute("data-theme"));
    check(attribute === null, `${scheme}: the theme provider sets no data-theme attribute`);
  }

  // A forced light theme wins over a dark system preference.
  await page.emulateMedia({ colorScheme: "dark" });
  await page.evaluate(() => document.documentElement.setAttribute("data-theme", "light"));
  check((await surface()).token === expected.light, "data-theme=light keeps the light surface on a dark system");
  await page.emulateMedia({ colorScheme: "light" });
  await page.evaluate(() => document.documentElement.setAttribute("data-theme", "dark"));
  check((await surface()).token === expected.dark, "data-theme=dark gives the dark surface on a light system");

  const layering = await page.evaluate(() => {
    const heading = document.querySelector("h1");
    return heading ? getComputedStyle(heading).fontFamily : "";
  });
  check(layering === "sans-serif", `headings use the page's generic font family (got ${layering})`);

  // The boot page: what the window paints before any script has run (here
  // the scripts are refused) against the boot state the script renders while
  // the session read is unanswered, in the same places and colours.
  mkdirSync(pictures, { recursive: true });
  const look = () =>
    page.evaluate(() => {
      const box = (css) => {
        const rect = document.querySelector(css)?.getBoundingClientRect();
        return rect ? [rect.x, rect.y, rect.width, rect.height].map((n) => n.toFixed(1)).join(" ") : "none";
      };
      const panel = document.querySelector(".login-panel");
      const style = panel ? getComputedStyle(panel) : null;
      return {
        panel: box(".login-panel"),
        brand: box(".brand-symbol"),
        heading: box("h1"),
        language: box(".language-control select"),
        page: getComputedStyle(document.body).backgroundColor,
        card: style?.backgroundColor,
        border: style?.borderTopColor,
        shadow: style?.boxShadow,
        ink: getComputedStyle(document.querySelector(".brand-symbol") ?? document.body).color,
      };
    });
  const headingShown = () => page.waitForFunction(() => (document.querySelector("h1")?.textContent ?? "").trim() !== "");
  for (const scheme of ["light", "dark"]) {
    await page.emulateMedia({ colorScheme: scheme });
    await page.route(/\.js$/, (route) => route.abort());
    await page.goto(`${origin}/?orvek_document=1&hold`);
    const boot = await look();
    await page.screenshot({ path: join(pictures, `boot-page-${scheme}.png`) });
    await page.unroute(/\.js$/);
    check(boot.page === expected[scheme], `${scheme}: the boot page has the ${scheme} surface (got ${boot.page})`);
    for (const locale of ["en", "zh-CN"]) {
      await page.evaluate((chosen) => window.localStorage.setItem("orvek.locale", chosen), locale);
      await page.goto(`${origin}/?orvek_document=1&hold`);
      await headingShown();
      const rendered = await look();
      await page.screenshot({ path: join(pictures, `boot-state-${scheme}-${locale}.png`) });
      const moved = Object.keys(boot).filter((key) => boot[key] !== rendered[key]);
      check(
        moved.length === 0,
        `${scheme}, ${locale}: the boot state keeps the boot page's frame and colours` +
          (moved.length ? ` (differs: ${moved.map((key) => `${key} ${boot[key]} -> ${rendered[key]}`).join("; ")})` : ""),
      );
    }
  }
  await page.evaluate(() => window.localStorage.setItem("orvek.locale", "en"));

  const stored = await page.evaluate(() => Object.keys(window.localStorage));
  // The page stores the chosen language and nothing else (above all nothing
  // about the colour scheme).
  check(
    JSON.stringify(stored) === JSON.stringify(["orvek.locale"]),
    `only the language is written to storage (got ${JSON.stringify(stored)})`,
  );
  const inline = await page.evaluate(() => [...document.scripts].filter((s) => !s.src).length);
  check(inline === 0, "the page has no inline script");
  check(violations.length === 0, `no security policy violation or page error (${violations.join(" | ")})`);
  check(foreign.length === 0, `no request leaves the local origin (${foreign.join(", ")})`);
} catch (error) {
  failures.push(String(error));
  console.log(`FAIL - ${error}`);
} finally {
  await context.close();
  server.close();
  rmSync(profile, { recursive: true, force: true });
}

console.log(`theme: ${failures.length === 0 ? "passed" : `${failures.length} failed`}`);
process.exit(failures.length === 0 ? 0 : 1);
