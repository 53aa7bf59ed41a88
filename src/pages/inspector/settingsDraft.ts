// The settings form's draft: the edited values against the saved settings
// the edit started from, and what the form derives from them.

import {
  AGENT_INTRODUCTION_LIMIT,
  codePointLength,
  isValidAgentSettings,
  trimText,
  type AgentSettings,
} from "../../model";

/** An edit in progress; it exists only while `values` differ from `base`. */
export interface SettingsDraft {
  readonly base: AgentSettings;
  readonly values: AgentSettings;
  /** A save was refused because the settings changed elsewhere. */
  readonly stale: boolean;
}

export function sameSettings(a: AgentSettings, b: AgentSettings): boolean {
  return (
    a.name === b.name &&
    a.introduction === b.introduction &&
    a.newMessages === b.newMessages &&
    a.replyPolicy === b.replyPolicy &&
    a.lazyLoading === b.lazyLoading &&
    // Not-a-number (an emptied count field) never equals itself, so an
    // emptied field keeps the draft alive, as it should.
    a.contextMessages === b.contextMessages
  );
}

/**
 * Lays a patch over the shown values. The draft ends when the result is the
 * base again; otherwise it keeps its base and its stale mark.
 */
export function editDraft(
  draft: SettingsDraft | undefined,
  saved: AgentSettings,
  patch: Partial<AgentSettings>,
): SettingsDraft | undefined {
  const base = draft?.base ?? saved;
  const values: AgentSettings = { ...(draft?.values ?? saved), ...patch };
  if (sameSettings(values, base)) return undefined;
  return { base, values, stale: draft?.stale ?? false };
}

/** The saved settings changed since the edit began, or a save said so. */
export function inConflict(draft: SettingsDraft | undefined, saved: AgentSettings): boolean {
  return draft !== undefined && (draft.stale || !sameSettings(draft.base, saved));
}

export type SettingsField = "name" | "introduction" | "contextMessages";

/**
 * The fields that show their error: a field is in error when the saved
 * settings with only that field taken from the shown values are invalid.
 */
export function fieldErrors(saved: AgentSettings, shown: AgentSettings): ReadonlySet<SettingsField> {
  const errors = new Set<SettingsField>();
  if (isValidAgentSettings(shown)) return errors;
  for (const field of ["name", "introduction", "contextMessages"] as const) {
    if (!isValidAgentSettings({ ...saved, [field]: shown[field] })) errors.add(field);
  }
  return errors;
}

// Tab to carriage return, next line, and the line and paragraph separators.
const LINE_BREAK = /[\t\n\v\f\r\u0085\u2028\u2029]/;
const LINE_BREAK_RUNS = /[\t\n\v\f\r\u0085\u2028\u2029]+/g;

export function hasLineBreaks(text: string): boolean {
  return LINE_BREAK.test(text);
}

/** One paragraph: every run of line breaks becomes one blank, then trimmed. */
export function joinParagraph(text: string): string {
  return trimText(text.replace(LINE_BREAK_RUNS, " "));
}

export type IntroductionIssue =
  | { readonly key: "settingsIntroBreaks" }
  | { readonly key: "settingsIntroLong"; readonly excess: number }
  | { readonly key: "settingsIntroError" };

/** Why an introduction in error cannot be saved, most helpful first. */
export function introductionIssue(introduction: string): IntroductionIssue {
  if (hasLineBreaks(introduction)) return { key: "settingsIntroBreaks" };
  const length = codePointLength(introduction);
  if (length > AGENT_INTRODUCTION_LIMIT) return { key: "settingsIntroLong", excess: length - AGENT_INTRODUCTION_LIMIT };
  return { key: "settingsIntroError" };
}

/** The shown values as the JSON text the conflict bar copies. */
export function draftText(values: AgentSettings): string {
  const { name, introduction, newMessages, replyPolicy, lazyLoading, contextMessages } = values;
  return JSON.stringify({ name, introduction, newMessages, replyPolicy, lazyLoading, contextMessages }, null, 2);
}

/** "⌘S" on a Mac, "Ctrl+S" elsewhere. */
export function saveShortcut(platform: string): string {
  return platform.startsWith("Mac") ? "⌘S" : "Ctrl+S";
}
