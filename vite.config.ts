import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";

/**
 * The rendering worker has no document. A few of its libraries take a path
 * through the document in a browser build (decoding character references,
 * reading KaTeX's HTML into a tree) and offer a path without it to
 * workers: the worker's bundle takes a package by its "worker" entry when
 * it has one.
 */
function workerEntries(): Plugin {
  return {
    name: "orvek-worker-entries",
    enforce: "pre",
    async resolveId(source, importer, options) {
      if (!/^(?:@[\w.-]+\/)?[\w.-]+$/.test(source)) return null;
      const resolved = await this.resolve(source, importer, { ...options, skipSelf: true });
      const at = resolved?.id.lastIndexOf(`/node_modules/${source}/`) ?? -1;
      if (resolved === null || at === -1) return resolved;
      const folder = resolved.id.slice(0, at + `/node_modules/${source}`.length);
      const manifest = JSON.parse(await this.fs.readFile(`${folder}/package.json`, { encoding: "utf8" })) as { exports?: unknown };
      const exports = manifest.exports as Record<string, unknown> | undefined;
      const main = (exports?.["."] ?? exports) as Record<string, unknown> | undefined;
      const entry = typeof main === "object" && main !== null ? main.worker : undefined;
      return typeof entry === "string" ? `${folder}/${entry.replace(/^\.\//, "")}` : resolved;
    },
  };
}

// The page is served by the program from its own local origin, so every
// asset address is relative and nothing is inlined as script.
export default defineConfig({
  base: "./",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    sourcemap: false,
    rolldownOptions: {
      // The kit marks its modules "use client" for server rendering, which a
      // page bundle has no use for; every other check still reports.
      checks: { moduleLevelDirective: false },
      // The page's own script modules only declare things; the entry alone
      // acts. Saying so lets a barrel such as src/ui/index.ts hand each page
      // only the modules it uses, so the sign-in page does not load the kit
      // parts, store views and icons that only workspace pages need.
      treeshake: { moduleSideEffects: [{ test: /\/src\/.+\.tsx?$/, sideEffects: false }] },
    },
  },
  // The rendering worker is a module script of the bundle, loaded from the
  // page's own origin.
  worker: {
    format: "es",
    plugins: () => [workerEntries()],
  },
  test: {
    // Most modules are plain logic; a test that needs a document says so
    // with a `@vitest-environment jsdom` comment.
    environment: "node",
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
    setupFiles: ["src/testSetup.ts"],
    // Tests of what the page releases collect garbage themselves.
    execArgv: ["--expose-gc"],
    // Rendering the kit in jsdom is slow on a busy two-core machine. No test
    // measures speed, so a test fails on time only when it hangs; a test that
    // ran out of time would also leave React's act scope open and spoil the
    // tests after it.
    testTimeout: 60_000,
  },
});
