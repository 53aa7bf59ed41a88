import { describe, expect, it } from "vitest";
import { settingsRecord } from "../people/testFixtures";
import {
  draftText,
  editDraft,
  fieldErrors,
  inConflict,
  introductionIssue,
  joinParagraph,
  saveShortcut,
} from "./settingsDraft";

const saved = settingsRecord();

describe("the settings draft", () => {
  it("exists exactly while the values differ from the base", () => {
    const draft = editDraft(undefined, saved, { name: "Scout 2" });
    expect(draft).toEqual({ base: saved, values: { ...saved, name: "Scout 2" }, stale: false });
    const further = editDraft(draft, saved, { lazyLoading: true });
    expect(further?.values).toEqual({ ...saved, name: "Scout 2", lazyLoading: true });
    expect(editDraft(editDraft(further, saved, { lazyLoading: false }), saved, { name: "Scout" })).toBeUndefined();
  });

  it("keeps its base and stale mark while the saved settings move on", () => {
    const draft = editDraft(undefined, saved, { name: "Scout 2" });
    const elsewhere = settingsRecord({ name: "Renamed" });
    expect(inConflict(draft, saved)).toBe(false);
    expect(inConflict(draft, elsewhere)).toBe(true);
    expect(editDraft(draft, elsewhere, { contextMessages: 3 })?.base).toBe(saved);
    const stale = { ...draft!, stale: true };
    expect(inConflict(stale, saved)).toBe(true);
    expect(editDraft(stale, saved, { contextMessages: 3 })?.stale).toBe(true);
    // Editing back to the old base values ends the draft and its conflict.
    expect(editDraft(stale, elsewhere, { name: "Scout" })).toBeUndefined();
    expect(inConflict(undefined, elsewhere)).toBe(false);
  });

  it("keeps a draft for an emptied count", () => {
    expect(editDraft(undefined, saved, { contextMessages: Number.NaN })).toBeDefined();
  });

  it("blames each invalid field on its own", () => {
    expect([...fieldErrors(saved, saved)]).toEqual([]);
    expect([...fieldErrors(saved, { ...saved, name: " " })]).toEqual(["name"]);
    expect([...fieldErrors(saved, { ...saved, name: "é".repeat(41), contextMessages: 51 })]).toEqual([
      "name",
      "contextMessages",
    ]);
    expect([...fieldErrors(saved, { ...saved, introduction: "12345" })]).toEqual(["introduction"]);
    expect([...fieldErrors(saved, { ...saved, contextMessages: Number.NaN })]).toEqual(["contextMessages"]);
  });

  it("explains an introduction in error, line breaks first", () => {
    expect(introductionIssue("one\ntwo")).toEqual({ key: "settingsIntroBreaks" });
    expect(introductionIssue("a".repeat(510))).toEqual({ key: "settingsIntroLong", excess: 10 });
    expect(introductionIssue("😀".repeat(501))).toEqual({ key: "settingsIntroLong", excess: 1 });
    expect(introductionIssue("1234")).toEqual({ key: "settingsIntroError" });
    expect(joinParagraph(" one\r\n\ttwo\u2028three\u0085 ")).toBe("one two three");
  });

  it("copies the draft as indented JSON and names the save shortcut by platform", () => {
    expect(JSON.parse(draftText({ ...saved, extra: 1 } as typeof saved))).toEqual(saved);
    expect(draftText(saved)).toContain('\n  "name": "Scout"');
    expect(saveShortcut("MacIntel")).toBe("⌘S");
    expect(saveShortcut("Win32")).toBe("Ctrl+S");
  });
});
