// The shell through the real program (see shell-steps.mjs), once in the
// light and once in the dark theme: each theme needs a start of its own.
import { runJourney } from "./lib/harness.mjs";
import { shellJourney } from "./shell-steps.mjs";

let failed = 0;
for (const theme of ["light", "dark"]) {
  const run = await runJourney(`shell-${theme}`, (journey) => shellJourney(journey, theme), { theme });
  console.log(`shell-${theme}: ${run.passed} passed, ${run.failed} failed`);
  failed += run.failed;
}
process.exit(failed === 0 ? 0 : 1);
