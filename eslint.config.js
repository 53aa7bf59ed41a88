import js from "@eslint/js";
import { defineConfig } from "eslint/config";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

// The page's layers, as import lines the linter refuses. Each folder is
// reached by a relative path ("../store", "../../desktop/requests"), so a
// pattern matches any number of leading "./" or "../" steps.
function layer(folder, message) {
  return { regex: `^(\\.\\.?/)+${folder}(/|$)`, message };
}

const kitLibrary = {
  group: ["@mantine/*"],
  message: "The component library is used only inside src/ui/; import the kit adapter instead.",
};
const channel = layer("desktop", "Only the store talks to the channel; import from the store.");
const store = layer("store", "This layer holds no state; it must not import the store.");
const pages = layer("pages", "This layer knows no pages.");
const components = layer("components", "This layer knows no views.");
const kit = layer("ui", "This layer renders nothing; it must not import the kit adapter.");

// A leading underscore marks a name kept only for its place (a parameter a
// signature needs, a field left out of a copy).
const unusedNames = { argsIgnorePattern: "^_", varsIgnorePattern: "^_" };

function restrictImports(files, patterns) {
  return { files, rules: { "no-restricted-imports": ["error", { patterns }] } };
}

export default defineConfig(
  { ignores: ["dist/**", "build*/**", "node_modules/**"] },

  {
    files: ["src/**/*.{ts,tsx}"],
    extends: [js.configs.recommended, ...tseslint.configs.recommended, reactHooks.configs.flat.recommended],
    languageOptions: {
      globals: globals.browser,
      parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname },
    },
    rules: {
      // A promise nobody awaits or catches loses its failure, and an async
      // function handed to a caller that expects a plain one (an event
      // handler, a timer) does the same.
      "@typescript-eslint/no-floating-promises": "error",
      "@typescript-eslint/no-misused-promises": "error",
      "@typescript-eslint/await-thenable": "error",
      "@typescript-eslint/no-unused-vars": ["error", unusedNames],
      // The web view's process keeps every form element it has seen, with
      // its whole subtree, until the page goes: a form mounted on each visit
      // would stay behind each time. The kit's Form has a form's keyboard
      // without being one.
      "no-restricted-syntax": [
        "error",
        { selector: "JSXOpeningElement[name.name='form']", message: "Use the kit's Form: a form element is never freed by the web view." },
      ],
    },
  },

  // Views reach the native side only through the store.
  restrictImports(["src/pages/**", "src/components/**"], [kitLibrary, channel]),
  // The kit adapter knows no pages, no views and no state.
  restrictImports(["src/ui/**"], [pages, components, store, channel]),
  // The answer readers read answers: no channel, no store, no views.
  restrictImports(["src/model/**"], [kitLibrary, channel, store, pages, components, kit]),
  // The store and the channel sit below every view.
  restrictImports(["src/store/**", "src/desktop/**"], [kitLibrary, pages, components, kit]),
  // Everything else in the page still keeps the component library out.
  restrictImports(["src/*.{ts,tsx}", "src/i18n/**", "src/styles/**"], [kitLibrary]),

  // A draft changes with every key, and the view state a page receives is
  // not renewed for that: a view follows a draft through the store's hooks
  // (useDraft, useDraftPhase, useGoneRoomDrafts or a selector of its own),
  // so that typing renders what shows the draft and nothing else.
  {
    files: ["src/pages/**/*.{ts,tsx}", "src/components/**/*.{ts,tsx}"],
    ignores: ["**/*.test.{ts,tsx}"],
    rules: {
      "no-restricted-syntax": [
        "error",
        {
          selector: "MemberExpression[property.name='drafts']:matches([object.name='view'], [object.property.name='view'])",
          message: "The page's view state keeps the drafts of its last other change; follow a draft through the store's hooks.",
        },
      ],
    },
  },

  {
    files: ["e2e/**/*.mjs"],
    extends: [js.configs.recommended],
    languageOptions: { globals: globals.node },
    rules: { "no-unused-vars": ["error", unusedNames] },
  },
);
