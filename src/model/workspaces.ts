// Working-directory records of the settings answer, the access levels they
// allow, and the settings overview that carries them.

import { invalidResponse } from "./errors";
import { parseAgentSettings } from "./agents";
import { entries, hasMember, isAbsentOrNull, isObject, member } from "./json";
import type {
  AgentSettings,
  AgentWorkspace,
  SettingsOverview,
  WorkspaceAccess,
  WorkspaceCapability,
  WorkspaceHarness,
  WorkspaceMode,
} from "./records";
import { isControl, someCodePoint } from "./text";
import { checkId, oneOf } from "./values";

export const MAX_WORKSPACE_REVISION = 18_446_744_073_709_551_615n;

const ALIAS = /^[a-z][a-z0-9_-]{0,39}$/;
const REVISION = /^(?:0|[1-9]\d{0,19})$/;
// The beginning of an absolute path: "/", a drive letter with its separator,
// or the two backslashes of a network share.
const PATH_ROOT = /^(?:\/|[A-Za-z]:[/\\]|\\\\)/;

const MODES: readonly WorkspaceMode[] = ["project", "standalone"];
const HARNESSES: readonly WorkspaceHarness[] = ["brask", "codex"];
const ACCESS_LEVELS: readonly WorkspaceAccess[] = ["read-only", "workspace-read", "workspace-full"];
const CAPABILITIES: readonly WorkspaceCapability[] = ["full", "read", "none"];

/** An unsigned 64-bit decimal revision as an exact integer, or none. */
export function parseWorkspaceRevision(value: unknown): bigint | undefined {
  if (typeof value !== "string" || !REVISION.test(value)) return undefined;
  const revision = BigInt(value);
  return revision <= MAX_WORKSPACE_REVISION ? revision : undefined;
}

/** True when `next` is exactly one above `previous` (both decimal texts). */
export function isNextWorkspaceRevision(next: string, previous: string): boolean {
  const after = parseWorkspaceRevision(next);
  const before = parseWorkspaceRevision(previous);
  return after !== undefined && before !== undefined && after === before + 1n;
}

function isUnsafePathCharacter(codePoint: number): boolean {
  return (
    isControl(codePoint) ||
    (codePoint >= 0x2028 && codePoint <= 0x202e) ||
    (codePoint >= 0x2066 && codePoint <= 0x2069)
  );
}

function isWorkspacePath(value: unknown): value is string {
  if (typeof value !== "string") return false;
  const root = PATH_ROOT.exec(value);
  if (root === null || value.length <= root[0].length) return false;
  return !someCodePoint(value, isUnsafePathCharacter);
}

/** One working-directory record, unchanged, or none unless it passes. */
export function parseWorkspace(value: unknown): AgentWorkspace | undefined {
  const deviceId = checkId(member(value, "deviceId"), "dev");
  const alias = member(value, "alias");
  const path = member(value, "path");
  const revision = member(value, "revision");
  const mode = oneOf(member(value, "mode"), MODES);
  const harness = oneOf(member(value, "harness"), HARNESSES);
  const access = oneOf(member(value, "access"), ACCESS_LEVELS);
  const capability = oneOf(member(value, "capability"), CAPABILITIES);
  const available = member(value, "available");
  if (
    deviceId === undefined ||
    typeof alias !== "string" ||
    !ALIAS.test(alias) ||
    !isWorkspacePath(path) ||
    parseWorkspaceRevision(revision) === undefined ||
    mode === undefined ||
    harness === undefined ||
    access === undefined ||
    capability === undefined ||
    typeof available !== "boolean"
  ) {
    return undefined;
  }
  return { alias, deviceId, path, mode, access, harness, revision: revision as string, available, capability };
}

/**
 * The raised access levels that may be chosen for a working directory.
 * "read-only" is always allowed and never listed.
 */
export function workspaceChoices(
  workspace: Pick<AgentWorkspace, "available" | "capability" | "path" | "harness">,
): WorkspaceAccess[] {
  if (!workspace.available || workspace.capability === "none" || !workspace.path.startsWith("/")) return [];
  if (workspace.capability === "full" && workspace.harness === "brask") return ["workspace-read", "workspace-full"];
  return ["workspace-read"];
}

function readHidden(answer: unknown): string[] {
  const source = ["hidden", "hidden_ids", "hiddenIds"]
    .map((name) => member(answer, name))
    .find((value) => !isAbsentOrNull(value));
  if (!Array.isArray(source)) return [];
  const hidden: string[] = [];
  for (const element of source) {
    const id = checkId(element, "agtc");
    if (id !== undefined) hidden.push(id);
  }
  return hidden;
}

/** The settings answer; fails on a malformed shape, drops bad entries. */
export function parseSettingsOverview(answer: unknown): SettingsOverview {
  if (!isObject(answer)) throw invalidResponse();
  const hasSettings = hasMember(answer, "settings");
  const settingsMap = hasSettings ? member(answer, "settings") : answer;
  if (!isObject(settingsMap)) throw invalidResponse();

  const items = new Map<string, AgentSettings>();
  for (const [key, value] of entries(settingsMap)) {
    if (checkId(key, "agtc") === undefined) continue;
    const settings = parseAgentSettings(value);
    if (settings !== undefined) items.set(key, settings);
  }

  const overview: { items: Map<string, AgentSettings>; hidden: string[]; workspaces?: Map<string, AgentWorkspace> } = {
    items,
    hidden: readHidden(answer),
  };
  if (hasMember(answer, "workspaces")) {
    const workspacesMember = member(answer, "workspaces");
    if (!hasSettings || !isObject(workspacesMember)) throw invalidResponse();
    const workspaces = new Map<string, AgentWorkspace>();
    for (const [key, value] of entries(workspacesMember)) {
      if (checkId(key, "agtc") === undefined) continue;
      const workspace = parseWorkspace(value);
      if (workspace !== undefined) workspaces.set(key, workspace);
    }
    overview.workspaces = workspaces;
  }
  return overview;
}
