import {
  ArrowsPointingInIcon,
  ArrowsPointingOutIcon,
  ChevronDownIcon,
  DocumentDuplicateIcon,
} from "@heroicons/react/24/outline";
import { useEffect, useId, useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import { createPortal } from "react-dom";
import { copyText } from "../../components";
import { fill, type TextKey, type Translate } from "../../i18n";
import { AGENT_INTRODUCTION_LIMIT, codePointLength, isValidAgentSettings, type AgentSettings } from "../../model";
import type { DesktopStore } from "../../store";
import { Button, Form, Icon } from "../../ui";
import {
  draftText,
  editDraft,
  fieldErrors,
  inConflict,
  introductionIssue,
  joinParagraph,
  saveShortcut,
  type SettingsDraft,
} from "./settingsDraft";

export type SettingsActivity = "idle" | "dirty" | "saving";

export interface AgentSettingsFormProps {
  /** The saved settings of the agent. */
  current: AgentSettings;
  id: string;
  desktop: Pick<DesktopStore, "deviceAction">;
  t: Translate;
  /** Another inspector operation is pending. */
  locked: boolean;
  reportActivity: (activity: SettingsActivity) => void;
  /** The inspector's place below its scroll area, where the form's footer goes. */
  footerHost: HTMLElement | null;
}

type ResultKey = "" | "saved" | TextKey;
type Tone = "attention" | "success" | "dirty" | "idle";

/** Edits an agent's six settings as a draft and saves them against the saved ones. */
export function AgentSettingsForm({ current, id, desktop, t, locked, reportActivity, footerHost }: AgentSettingsFormProps) {
  const [draft, setDraft] = useState<SettingsDraft | undefined>(undefined);
  const [result, setResult] = useState<ResultKey>("");
  const [copyKey, setCopyKey] = useState<"" | "settingsDraftCopied" | "settingsDraftCopyFailed">("");
  const [saving, setSaving] = useState(false);
  const [expanded, setExpanded] = useState(false);
  const submitting = useRef(false);
  const formElement = useRef<HTMLDivElement>(null);
  const nameInput = useRef<HTMLInputElement>(null);
  const introArea = useRef<HTMLTextAreaElement>(null);
  const introBox = useRef<HTMLDivElement>(null);
  const formId = useId();
  const nameErrorId = useId();
  const introNoteId = useId();
  const contextNoteId = useId();

  const shown = draft?.values ?? current;
  const valid = isValidAgentSettings(shown);
  const conflict = inConflict(draft, current);
  const disabled = saving || locked;
  const canSave = valid && draft !== undefined && !conflict && !disabled;
  const errors = fieldErrors(current, shown);
  const introLength = codePointLength(shown.introduction);

  const activity: SettingsActivity = saving ? "saving" : draft !== undefined ? "dirty" : "idle";
  const report = useRef(reportActivity);
  useLayoutEffect(() => {
    report.current = reportActivity;
  });
  useEffect(() => report.current(activity), [activity]);
  useEffect(() => () => report.current("idle"), []);

  // After the editor grows, show all of it; after it shrinks, keep the form in view.
  const sized = useRef(false);
  useEffect(() => {
    if (!sized.current) {
      sized.current = true;
      return;
    }
    if (expanded) introBox.current?.scrollIntoView({ block: "nearest" });
    else if (document.activeElement === introArea.current) formElement.current?.scrollIntoView({ block: "nearest" });
  }, [expanded]);

  const edit = (patch: Partial<AgentSettings>) => {
    setResult("");
    setDraft((previous) => editDraft(previous, current, patch));
  };

  const discard = () => {
    setDraft(undefined);
    setResult("");
    setCopyKey("");
    nameInput.current?.focus();
  };

  const copyDraft = async () => {
    setCopyKey((await copyText(draftText(shown))) ? "settingsDraftCopied" : "settingsDraftCopyFailed");
  };

  const save = async () => {
    if (!canSave || submitting.current) return;
    submitting.current = true;
    setSaving(true);
    setResult("");
    try {
      const answer = await desktop.deviceAction({ op: "save_settings", id, settings: shown, expected: current });
      if (answer === "") {
        setDraft(undefined);
        setResult("saved");
      } else {
        if (answer === "settingsChanged") setDraft((previous) => previous && { ...previous, stale: true });
        setResult(answer);
      }
    } catch {
      setResult("actionUnavailable");
    } finally {
      submitting.current = false;
      setSaving(false);
    }
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key.toLowerCase() !== "s" || !(event.ctrlKey || event.metaKey) || event.nativeEvent.isComposing) return;
    event.preventDefault();
    if (canSave) void save();
  };

  const toggleEditor = () => {
    setExpanded((open) => !open);
    introArea.current?.focus({ preventScroll: true });
  };

  const joinIntroduction = () => {
    edit({ introduction: joinParagraph(shown.introduction) });
    introArea.current?.focus();
  };

  let status: string;
  if (saving) status = t("settingsSaving");
  else if (conflict) status = t("settingsDraftConflict");
  else if (!valid) status = t("settingsInvalid");
  else if (result === "saved") status = t("saved");
  else if (result !== "") status = t(result);
  else if (draft !== undefined) status = fill(t("settingsSaveReady"), { shortcut: saveShortcut(navigator.platform) });
  else status = t("settingsUnchanged");

  let tone: Tone = "idle";
  if (conflict || !valid || result === "actionUnavailable") tone = "attention";
  else if (result === "saved") tone = "success";
  else if (draft !== undefined) tone = "dirty";

  const introIssue = errors.has("introduction") ? introductionIssue(shown.introduction) : undefined;
  const automatic = shown.replyPolicy === "automatic";

  const form = (
    <Form
      ref={formElement}
      className="inspector-card settings-form"
      data-expanded={expanded}
      aria-label={t("agentSettings")}
      onSubmit={() => void save()}
      onKeyDown={onKeyDown}
    >
      {conflict && (
        <div className="inspector-stale-bar">
          <button type="button" className="topic-btn topic-btn-secondary" onClick={() => void copyDraft()}>
            <Icon source={DocumentDuplicateIcon} />
            {t("copySettingsDraft")}
          </button>
          {copyKey !== "" && <span role="status">{t(copyKey)}</span>}
        </div>
      )}

      <div className="inspector-group">
        <h2 className="inspector-section-title">{t("agentProfile")}</h2>
        <label className="inspector-field">
          <span className="inspector-label">{t("name")}</span>
          <input
            ref={nameInput}
            className="inspector-control inspector-name-input"
            value={shown.name}
            disabled={disabled}
            aria-invalid={errors.has("name") || undefined}
            aria-describedby={errors.has("name") ? nameErrorId : undefined}
            onChange={(event) => edit({ name: event.target.value })}
          />
        </label>
        {errors.has("name") && (
          <p id={nameErrorId} className="inspector-field-error">
            {t("settingsNameError")}
          </p>
        )}

        <div className="inspector-intro" ref={introBox}>
          <div className="inspector-label">
            <label htmlFor={`${formId}-intro`}>{t("intro")}</label>
            <span className="inspector-char-count tabular" data-over={introLength > AGENT_INTRODUCTION_LIMIT}>
              {fill(t("charactersRemaining"), { used: introLength, limit: AGENT_INTRODUCTION_LIMIT })}
            </span>
            <Button
              size="sm"
              variant="ghost"
              icon={<Icon source={expanded ? ArrowsPointingInIcon : ArrowsPointingOutIcon} />}
              label={t(expanded ? "collapseIntro" : "expandIntro")}
              isDisabled={disabled}
              onClick={toggleEditor}
            />
          </div>
          <textarea
            ref={introArea}
            id={`${formId}-intro`}
            className="inspector-control inspector-textarea"
            rows={expanded ? 16 : 8}
            placeholder={t("introPlaceholder")}
            value={shown.introduction}
            disabled={disabled}
            aria-invalid={introIssue !== undefined || undefined}
            aria-describedby={introNoteId}
            onChange={(event) => edit({ introduction: event.target.value })}
          />
          {introIssue === undefined ? (
            <p id={introNoteId} className="inspector-field-hint">
              {t("introHint")}
            </p>
          ) : (
            <div id={introNoteId}>
              <p className="inspector-field-error">
                {introIssue.key === "settingsIntroLong"
                  ? fill(t("settingsIntroLong"), { count: introIssue.excess })
                  : t(introIssue.key)}
              </p>
              {introIssue.key === "settingsIntroBreaks" && (
                <button type="button" className="topic-btn topic-btn-secondary" disabled={disabled} onClick={joinIntroduction}>
                  {t("joinIntro")}
                </button>
              )}
            </div>
          )}
        </div>
      </div>

      <div className="inspector-group">
        <label className="inspector-label">
          <span>{t("replyPolicy")}</span>
          <input
            type="checkbox"
            role="switch"
            className="inspector-switch"
            checked={automatic}
            disabled={disabled}
            onChange={(event) => edit({ replyPolicy: event.target.checked ? "automatic" : "disabled" })}
          />
        </label>
        <p className="inspector-field-hint">{t("settingsReplyHint")}</p>

        <label className="inspector-field">
          <span className="inspector-label">{t("newMessages")}</span>
          <span className="inspector-select-wrap">
            <select
              className="inspector-control inspector-select"
              value={shown.newMessages}
              disabled={disabled || !automatic}
              onChange={(event) => edit({ newMessages: event.target.value === "direct-only" ? "direct-only" : "topic-policy" })}
            >
              <option value="topic-policy">{t("topicPolicy")}</option>
              <option value="direct-only">{t("directOnly")}</option>
            </select>
            <Icon source={ChevronDownIcon} className="inspector-select-chevron" />
          </span>
        </label>

        <h3 className="inspector-section-title inspector-preferences">{t("runtimePreferences")}</h3>
        <label className="inspector-field">
          <span className="inspector-label">{t("context")}</span>
          <input
            type="number"
            min={0}
            max={50}
            step={1}
            required
            className="inspector-control inspector-number tabular"
            value={Number.isNaN(shown.contextMessages) ? "" : shown.contextMessages}
            disabled={disabled}
            aria-invalid={errors.has("contextMessages") || undefined}
            aria-describedby={contextNoteId}
            onChange={(event) => edit({ contextMessages: event.target.value === "" ? Number.NaN : Number(event.target.value) })}
          />
        </label>
        <div id={contextNoteId}>
          <p className="inspector-field-hint">{t("settingsContextHint")}</p>
          {errors.has("contextMessages") && <p className="inspector-field-error">{t("settingsContextError")}</p>}
        </div>

        <label className="inspector-label">
          <span>{t("lazy")}</span>
          <input
            type="checkbox"
            role="switch"
            className="inspector-switch"
            checked={shown.lazyLoading}
            disabled={disabled}
            onChange={(event) => edit({ lazyLoading: event.target.checked })}
          />
        </label>
        <p className="inspector-field-hint">{t("settingsLazyHelp")}</p>
      </div>
    </Form>
  );

  const footer = (
    <footer className="inspector-footer">
      <div className="inspector-column inspector-footer-inner">
        <p className="inspector-footer-status" role="status" data-tone={tone}>
          {status}
        </p>
        <div className="inspector-footer-actions">
          {draft !== undefined && (
            <button type="button" className="topic-btn topic-btn-ghost" disabled={disabled} onClick={discard}>
              {t("resetSettings")}
            </button>
          )}
          <button
            type="button"
            className="topic-btn topic-btn-primary"
            aria-keyshortcuts="Meta+S Control+S"
            disabled={!canSave}
            onClick={() => void save()}
          >
            {t(saving ? "settingsSaving" : "save")}
          </button>
        </div>
      </div>
    </footer>
  );

  return (
    <>
      {form}
      {footerHost && createPortal(footer, footerHost)}
    </>
  );
}
