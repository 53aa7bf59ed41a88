// Runs every end-to-end suite in this folder (files named *.e2e.mjs) one
// after another; exits non-zero when any fails.
import { readdirSync } from "node:fs";
import { spawnSync } from "node:child_process";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const suites = readdirSync(here).filter((f) => f.endsWith(".e2e.mjs")).sort();
let failed = 0;
for (const suite of suites) {
  const result = spawnSync(process.execPath, [join(here, suite)], { stdio: "inherit" });
  if (result.status !== 0) failed += 1;
}
console.log(`e2e: ${suites.length - failed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
