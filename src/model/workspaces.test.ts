import { describe, expect, it } from "vitest";
import { INVALID, failureOf, makeId } from "./testFixtures";
import {
  isNextWorkspaceRevision,
  parseSettingsOverview,
  parseWorkspace,
  parseWorkspaceRevision,
  workspaceChoices,
} from "./workspaces";

const AGENT = makeId("agtc", 1);
const OTHER = makeId("agtc", 2);
const DEVICE = makeId("dev", 3);

const settings = {
  name: "Scout",
  introduction: "Hello",
  newMessages: "topic-policy",
  replyPolicy: "disabled",
  lazyLoading: true,
  contextMessages: 10,
};

function workspaceRecord(overrides: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    alias: "main-repo",
    deviceId: DEVICE,
    path: "/home/ann/src",
    mode: "project",
    access: "read-only",
    harness: "brask",
    revision: "18446744073709551615",
    available: true,
    capability: "full",
    ...overrides,
  };
}

describe("parseWorkspace", () => {
  it("keeps the nine members unchanged, the revision as text", () => {
    expect(parseWorkspace({ ...workspaceRecord(), extra: true })).toStrictEqual(workspaceRecord());
  });

  it.each([
    ["a drive path", { path: "C:\\work" }, true],
    ["a drive path with a slash", { path: "d:/work" }, true],
    ["a share path", { path: "\\\\server\\share" }, true],
    ["a lone slash", { path: "/" }, false],
    ["a drive root alone", { path: "C:\\" }, false],
    ["a relative path", { path: "src/app" }, false],
    ["a path with a control", { path: "/a\u0000b" }, false],
    ["a path with a bidirectional override", { path: "/a\u202eb" }, false],
    ["a path with a line separator", { path: "/a\u2028b" }, false],
    ["a path with an isolate", { path: "/a\u2068b" }, false],
    ["revision 0", { revision: "0" }, true],
    ["a revision one above the largest", { revision: "18446744073709551616" }, false],
    ["a revision with a leading zero", { revision: "01" }, false],
    ["a revision of 21 digits", { revision: "100000000000000000000" }, false],
    ["a revision as number", { revision: 5 }, false],
    ["an alias with a capital", { alias: "Main" }, false],
    ["an alias of 40 characters", { alias: "a".repeat(40) }, true],
    ["an alias of 41 characters", { alias: "a".repeat(41) }, false],
    ["an alias starting with a digit", { alias: "1repo" }, false],
    ["another harness", { harness: "other" }, false],
    ["another access", { access: "full" }, false],
    ["another capability", { capability: "write" }, false],
    ["another mode", { mode: "shared" }, false],
    ["available as text", { available: "true" }, false],
    ["a malformed device id", { deviceId: "dev_1" }, false],
  ])("%s", (_name, overrides, accepted) => {
    expect(parseWorkspace(workspaceRecord(overrides)) !== undefined).toBe(accepted);
  });
});

describe("workspace revisions", () => {
  it("keeps 64-bit revisions exact", () => {
    expect(parseWorkspaceRevision("18446744073709551615")).toBe(2n ** 64n - 1n);
    expect(isNextWorkspaceRevision("9007199254740993", "9007199254740992")).toBe(true);
    expect(isNextWorkspaceRevision("9007199254740994", "9007199254740992")).toBe(false);
    expect(isNextWorkspaceRevision("18446744073709551616", "18446744073709551615")).toBe(false);
  });
});

describe("workspaceChoices", () => {
  const workspace = { available: true, capability: "full", path: "/src", harness: "brask" } as const;
  it.each([
    ["full capability with brask", {}, ["workspace-read", "workspace-full"]],
    ["full capability with codex", { harness: "codex" }, ["workspace-read"]],
    ["read capability", { capability: "read" }, ["workspace-read"]],
    ["no capability", { capability: "none" }, []],
    ["not available", { available: false }, []],
    ["a Windows path", { path: "C:\\src" }, []],
  ] as const)("%s", (_name, overrides, expected) => {
    expect(workspaceChoices({ ...workspace, ...overrides })).toEqual(expected);
  });
});

describe("parseSettingsOverview", () => {
  it("reads a wrapped answer with hidden ids and workspaces", () => {
    const overview = parseSettingsOverview({
      settings: { [AGENT]: settings, [OTHER]: { ...settings, contextMessages: 99 }, not_an_id: settings },
      hiddenIds: [OTHER, "x", AGENT],
      workspaces: { [AGENT]: workspaceRecord(), [OTHER]: workspaceRecord({ alias: "Bad" }) },
    });
    expect([...overview.items]).toEqual([[AGENT, settings]]);
    expect(overview.hidden).toEqual([OTHER, AGENT]);
    expect([...(overview.workspaces ?? [])]).toEqual([[AGENT, workspaceRecord()]]);
  });

  it("reads an answer without settings member as the settings map itself, without workspaces field", () => {
    const overview = parseSettingsOverview({ [AGENT]: settings });
    expect([...overview.items.keys()]).toEqual([AGENT]);
    expect(overview.hidden).toEqual([]);
    expect("workspaces" in overview).toBe(false);
  });

  it("takes the first hidden list that is neither absent nor null", () => {
    expect(parseSettingsOverview({ settings: {}, hidden: null, hidden_ids: [AGENT], hiddenIds: [OTHER] }).hidden).toEqual([AGENT]);
    expect(parseSettingsOverview({ settings: {}, hidden: "all", hidden_ids: [AGENT] }).hidden).toEqual([]);
  });

  it("is safe against keys that name the prototype", () => {
    const answer = JSON.parse(`{"settings": {"__proto__": ${JSON.stringify(settings)}, "${AGENT}": ${JSON.stringify(settings)}}}`) as unknown;
    const overview = parseSettingsOverview(answer);
    expect([...overview.items.keys()]).toEqual([AGENT]);
    expect(({} as Record<string, unknown>)["name"]).toBeUndefined();
  });

  it.each([
    ["an array", [{ [AGENT]: settings }]],
    ["null", null],
    ["a settings member that is not an object", { settings: [] }],
    ["a null settings member", { settings: null }],
    ["workspaces without settings", { [AGENT]: settings, workspaces: {} }],
    ["workspaces that are not an object", { settings: {}, workspaces: [] }],
    ["null workspaces", { settings: {}, workspaces: null }],
  ])("fails on %s", (_name, answer) => {
    expect(failureOf(() => parseSettingsOverview(answer))).toStrictEqual(INVALID);
  });
});
