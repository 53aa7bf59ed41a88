import { defineConfig } from "vitest/config";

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
