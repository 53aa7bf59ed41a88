import {
  ArrowPathIcon, ArrowUturnLeftIcon, AtSymbolIcon, ClipboardIcon, PaperAirplaneIcon, TrashIcon, XMarkIcon,
} from "@heroicons/react/24/outline";
import {
  memo, useCallback, useEffect, useId, useLayoutEffect, useRef, useState, type KeyboardEvent, type ReactNode,
} from "react";
import { Identity, Notice, copyText } from "../../components";
import type { ResendDialogProps } from "../../components/conversation/ConversationComposer";
import { useFittedHeight } from "../../components/useFittedHeight";
import { format, type TextKey, type Translate } from "../../i18n";
import { isSendableText, type MentionCandidate, type Room, type TimelineMessage } from "../../model";
import { Dialog, DialogHeader, Icon, type IconSource } from "../../ui";
import {
  activeTrigger, composerLength, COUNTER_FROM, excerpt, insertMention, keepsMention, MESSAGE_LIMIT,
  type ActiveTrigger,
} from "./composerRules";
import type { Draft, TopicComposerStore } from "./topicStore";

export interface TopicComposerProps {
  room: Room;
  desktop: TopicComposerStore;
  t: Translate;
  draft: Draft;
  /** The rows the document shows. */
  timeline: readonly TimelineMessage[];
  /** Called just before a send starts, so the document follows the new message. */
  onSubmitted: () => void;
}

/** Milliseconds of quiet typing before the typed mention is looked up. */
export const MENTION_PAUSE_MS = 160;
const EDITOR_MAX_HEIGHT = 220;
const CONTEXT_EXCERPT_UNITS = 80;

type PostingCheck = "checking" | "confirmed" | "failed";
type CopyNotice = "" | "copied" | "copyFailed";

const NO_ENTRIES: readonly MentionCandidate[] = [];

interface MentionLookup {
  readonly key: string;
  readonly entries: readonly MentionCandidate[];
}

const phaseNotices: Readonly<Record<Exclude<Draft["phase"], "ready">, TextKey>> = {
  blocked: "sendingBlocked",
  sending: "sending",
  uncertain: "uncertain",
  checking: "checking",
  checkFailed: "checkFailed",
  checked: "checked",
  confirm: "checked",
};

const numbers = new Intl.NumberFormat();

function TopicButton({
  icon, children, primary = false, ...rest
}: { icon: IconSource; children: ReactNode; primary?: boolean } & React.ButtonHTMLAttributes<HTMLButtonElement> & {
  ref?: React.Ref<HTMLButtonElement>;
}) {
  return (
    <button type="button" {...rest} className={`topic-btn ${primary ? "topic-btn-primary" : "topic-btn-secondary"}`}>
      <Icon source={icon} />
      {children}
    </button>
  );
}

/**
 * The composer at the foot of a topic: the draft's editor with its mention
 * picker, and the recovery actions of a send whose outcome is not known.
 */
export function TopicComposer({ room, desktop, t, draft, timeline, onSubmitted }: TopicComposerProps) {
  const [caret, setCaret] = useState(0);
  const [lookup, setLookup] = useState<MentionLookup>();
  const [selected, setSelected] = useState(0);
  const [dismissedKey, setDismissedKey] = useState("");
  const [copyNotice, setCopyNotice] = useState<CopyNotice>("");
  const [postingCheck, setPostingCheck] = useState<PostingCheck>();
  // A finished check speaks of one read-only spell: it is dropped once the
  // topic accepts messages again.
  const [lastCanSend, setLastCanSend] = useState(room.canSend);
  if (lastCanSend !== room.canSend) {
    setLastCanSend(room.canSend);
    if (room.canSend) setPostingCheck(undefined);
  }
  const list = useRef<HTMLUListElement>(null);
  const resendButton = useRef<HTMLButtonElement>(null);
  const latest = useRef({ room, desktop });
  useLayoutEffect(() => {
    latest.current = { room, desktop };
  });
  const hintId = useId();

  const editable = room.canSend && draft.phase === "ready";
  const length = composerLength(draft.text);
  const over = length > MESSAGE_LIMIT;
  const trigger: ActiveTrigger | undefined = editable ? activeTrigger(draft.text, caret) : undefined;
  const triggerKey = trigger?.key ?? "";
  const undismissed = triggerKey !== "" && triggerKey !== dismissedKey;
  const answered = lookup !== undefined && lookup.key === triggerKey;
  const entries = undismissed && answered ? lookup.entries : NO_ENTRIES;
  const pickerOpen = undismissed && (!answered || entries.length > 0);
  const sendable = editable && !pickerOpen && isSendableText(draft.text);
  const recovery = draft.phase !== "ready" && draft.phase !== "sending";
  const boxShown = room.canSend && (draft.phase === "ready" || draft.phase === "sending");

  const repliedRow = draft.reply === undefined ? undefined : timeline.find((row) => row.id === draft.reply);
  const replyContext = repliedRow
    ? { actor: repliedRow.actorName, text: repliedRow.text }
    : draft.reply !== undefined && draft.replyPreview
      ? { actor: draft.replyPreview.actor, text: draft.replyPreview.text }
      : undefined;

  // One lookup per pause in typing, for the trigger as it stands; an answer
  // that arrives after the trigger changed is dropped.
  const query = trigger?.query;
  useEffect(() => {
    if (triggerKey === "" || triggerKey === dismissedKey || query === undefined) return;
    let current = true;
    const timer = window.setTimeout(() => {
      const { desktop: store, room: target } = latest.current;
      void store.findMentions(target, query).then((found) => {
        if (!current) return;
        setLookup({ key: triggerKey, entries: found });
        setSelected(0);
      });
    }, MENTION_PAUSE_MS);
    return () => {
      current = false;
      window.clearTimeout(timer);
    };
  }, [triggerKey, dismissedKey, query, desktop, room.id, room.conversation]);

  const { field: editor, twin: editorTwin } = useFittedHeight(draft.text, EDITOR_MAX_HEIGHT, boxShown);

  useLayoutEffect(() => {
    const container = list.current;
    const item = container?.children[selected];
    if (!container || !(item instanceof HTMLElement)) return;
    const top = container.getBoundingClientRect().top + container.clientTop;
    const bottom = top + container.clientHeight;
    const box = item.getBoundingClientRect();
    if (box.top < top) container.scrollTop -= top - box.top;
    else if (box.bottom > bottom) container.scrollTop += box.bottom - bottom;
  }, [entries, selected]);

  // A reply chosen in the stream or on the request card moves the person here.
  const shownReply = useRef(draft.reply);
  useEffect(() => {
    if (draft.reply !== shownReply.current && draft.reply !== undefined) editor.current?.focus();
    shownReply.current = draft.reply;
  }, [draft.reply, editor]);

  function submit() {
    if (!sendable) return;
    onSubmitted();
    void desktop.send(room);
  }

  function choose(candidate: MentionCandidate) {
    if (!trigger) return;
    const next = insertMention(draft.text, trigger, candidate.name);
    desktop.editDraft(room, { text: next.text, mention: candidate });
    setLookup(undefined);
    setCaret(next.caret);
    window.requestAnimationFrame(() => {
      const element = editor.current;
      if (!element) return;
      element.focus();
      element.setSelectionRange(next.caret, next.caret);
    });
  }

  function edit(element: HTMLTextAreaElement) {
    const text = element.value;
    setCaret(element.selectionStart ?? text.length);
    setDismissedKey("");
    const mention = draft.mention && keepsMention(text, draft.mention.name) ? draft.mention : undefined;
    desktop.editDraft(room, { text, mention });
  }

  function onKeyDown(event: KeyboardEvent<HTMLDivElement>) {
    if (event.target !== editor.current || event.nativeEvent.isComposing) return;
    const plain = !event.metaKey && !event.ctrlKey && !event.shiftKey && !event.altKey;
    if (event.key === "Enter" && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      submit();
    } else if (event.key === "Escape" && pickerOpen) {
      event.preventDefault();
      setDismissedKey(triggerKey);
    } else if (plain && entries.length > 0 && (event.key === "ArrowDown" || event.key === "ArrowUp" || event.key === "Enter")) {
      event.preventDefault();
      if (event.key === "Enter") {
        const candidate = entries[selected] ?? entries[0];
        if (candidate) choose(candidate);
      } else {
        const step = event.key === "ArrowDown" ? 1 : -1;
        setSelected((selected + step + entries.length) % entries.length);
      }
    }
  }

  function checkPosting() {
    setPostingCheck("checking");
    void desktop.checkTopicPosting(room).then((confirmed) => {
      setPostingCheck(latest.current.room.canSend ? undefined : confirmed ? "confirmed" : "failed");
    });
  }

  async function copyDraft() {
    setCopyNotice((await copyText(draft.text)) ? "copied" : "copyFailed");
  }

  function discard() {
    desktop.discardDraft(room);
    setCopyNotice("");
  }

  function askResend() {
    resendButton.current?.focus({ preventScroll: true });
    desktop.confirmResend(room, true);
  }

  const cancelResend = useCallback(() => desktop.confirmResend(room, false), [desktop, room]);
  const sendAnyway = useCallback(() => {
    onSubmitted();
    void desktop.send(room, true);
  }, [desktop, room, onSubmitted]);

  let hint: string;
  if (over) hint = format(t, "messageLimit", { limit: numbers.format(MESSAGE_LIMIT) });
  else if (pickerOpen) hint = t(entries.length > 0 ? "mentionShortcut" : "mentionLoading");
  else if (length > COUNTER_FROM) {
    hint = format(t, "charactersRemaining", { used: numbers.format(length), limit: numbers.format(MESSAGE_LIMIT) });
  } else hint = t("sendShortcut");

  let status: TextKey | undefined;
  // A message that may have been sent before a re-join says so until it is checked.
  if (draft.phase === "uncertain" && draft.error === "rejoinedMaybeSent") status = draft.error;
  else if (draft.phase !== "ready") status = phaseNotices[draft.phase];
  else if (room.canSend) status = draft.error === "postingCheckFailed" ? "sendCheckFailed" : draft.error;
  else status = postingCheck === "failed" ? "postingCheckFailed" : postingCheck === "confirmed" ? "postingStillReadOnly" : "readOnlyTopic";

  const checkingPosting = !recovery && postingCheck === "checking";

  return (
    <div className="topic-composer-wrap" onKeyDown={onKeyDown}>
      <div className="topic-composer-column">
        {entries.length > 0 && (
          <ul className="topic-mentions" aria-label={t("mentions")} ref={list}>
            {entries.map((candidate, index) => (
              <li key={candidate.id} data-selected={index === selected ? "true" : undefined}>
                <button
                  type="button"
                  className="topic-mention-row"
                  aria-current={index === selected ? "true" : undefined}
                  onMouseDown={(event) => event.preventDefault()}
                  onClick={() => choose(candidate)}
                >
                  <Identity
                    name={candidate.owner !== "" ? candidate.owner : candidate.name}
                    src={candidate.avatar}
                    presence={candidate.type === "agent" ? candidate.presence : undefined}
                    t={t}
                  />
                  <span className="topic-mention-copy">
                    <strong className="topic-mention-name">{candidate.name}</strong>
                    <span className="topic-mention-meta">{mentionMeta(candidate, t)}</span>
                  </span>
                </button>
              </li>
            ))}
          </ul>
        )}
        {boxShown && (
          <div className="topic-composer-box" data-invalid={over ? "true" : undefined}>
            {editable && (replyContext || draft.mention) && (
              <div className="topic-composer-context">
                {replyContext && (
                  <span className="topic-context-chip">
                    <Icon source={ArrowUturnLeftIcon} />
                    <span className="topic-context-text">
                      {t("replyingTo")} <strong>{replyContext.actor}</strong>
                      {replyContext.text ? (
                        <>
                          {" · "}
                          <span className="topic-context-excerpt">{excerpt(replyContext.text, CONTEXT_EXCERPT_UNITS)}</span>
                        </>
                      ) : null}
                    </span>
                    <button
                      type="button"
                      className="topic-chip-dismiss"
                      aria-label={t("cancelReply")}
                      onClick={() => desktop.editDraft(room, { reply: undefined })}
                    >
                      <Icon source={XMarkIcon} />
                    </button>
                  </span>
                )}
                {draft.mention && (
                  <span className="topic-context-chip topic-context-mention">
                    <Icon source={AtSymbolIcon} />
                    <span className="topic-context-text">{draft.mention.name}</span>
                    <button
                      type="button"
                      className="topic-chip-dismiss"
                      aria-label={t("untag")}
                      onClick={() => desktop.editDraft(room, { mention: undefined })}
                    >
                      <Icon source={XMarkIcon} />
                    </button>
                  </span>
                )}
              </div>
            )}
            <textarea
              ref={editor}
              className="topic-composer-input"
              rows={1}
              value={draft.text}
              disabled={!editable}
              aria-label={t("message")}
              placeholder={t("topicComposerPlaceholder")}
              aria-invalid={over ? true : undefined}
              aria-describedby={sendable || pickerOpen || over ? hintId : undefined}
              onChange={(event) => edit(event.currentTarget)}
              onSelect={(event) => {
                // Typing moved it already: only a move of the caret alone renders again.
                const moved = event.currentTarget.selectionStart ?? 0;
                if (moved !== caret) setCaret(moved);
              }}
            />
            <textarea ref={editorTwin} className="topic-composer-input topic-composer-twin" rows={1} tabIndex={-1} aria-hidden="true" readOnly />
            <div className="topic-composer-foot">
              <span id={hintId} className="topic-composer-hint" data-error={over ? "true" : undefined}>
                {hint}
              </span>
              <button type="button" className="topic-btn topic-btn-primary" disabled={!sendable} onClick={submit}>
                <Icon source={PaperAirplaneIcon} />
                {t(draft.phase === "sending" ? "sending" : "send")}
              </button>
            </div>
          </div>
        )}
        <Notice>{status ? t(status) : undefined}</Notice>
        {!boxShown && draft.text !== "" && (
          <blockquote className="kept-draft" aria-label={t("message")}>
            <p>{draft.text}</p>
          </blockquote>
        )}
        {(recovery || !room.canSend) && (
          <div className="topic-recovery-actions">
            {draft.phase !== "confirm" && (
              <TopicButton
                icon={ArrowPathIcon}
                primary={recovery}
                disabled={draft.phase === "checking" || checkingPosting}
                onClick={recovery ? () => void desktop.checkDraft(room) : checkPosting}
              >
                {t(checkingPosting ? "checkingPosting" : draft.phase === "blocked" || !recovery ? "checkPosting" : "checkMessage")}
              </TopicButton>
            )}
            {draft.text !== "" && (
              <TopicButton icon={ClipboardIcon} onClick={() => void copyDraft()}>
                {t("copyDraft")}
              </TopicButton>
            )}
            {draft.phase === "checked" && (
              <TopicButton icon={TrashIcon} onClick={discard}>
                {t("clearDelivered")}
              </TopicButton>
            )}
            {draft.phase === "blocked" && (
              <TopicButton icon={TrashIcon} onClick={discard}>
                {t("discardDraft")}
              </TopicButton>
            )}
            {(draft.phase === "checked" || draft.phase === "confirm") && room.canSend && (
              <TopicButton icon={PaperAirplaneIcon} ref={resendButton} onClick={askResend}>
                {t("resend")}
              </TopicButton>
            )}
          </div>
        )}
        <Notice>{copyNotice ? t(copyNotice) : undefined}</Notice>
        <ResendDialog open={draft.phase === "confirm"} canSend={room.canSend} onCancel={cancelResend} onSend={sendAnyway} t={t} />
      </div>
    </div>
  );
}

/** The warning before a message whose first send may have arrived is sent again; it renders only when it opens or closes. */
const ResendDialog = memo(function ResendDialog({ open, canSend, onCancel, onSend, t }: ResendDialogProps) {
  const warningId = useId();
  return (
    <Dialog
      isOpen={open}
      onOpenChange={(next) => {
        if (!next) onCancel();
      }}
      aria-describedby={warningId}
    >
      <DialogHeader title={t("resend")} />
      <div className="topic-dialog-body">
        <p id={warningId}>{t("resendWarning")}</p>
      </div>
      <div className="topic-dialog-actions">
        <TopicButton icon={XMarkIcon} onClick={onCancel}>
          {t("cancelResend")}
        </TopicButton>
        <TopicButton icon={PaperAirplaneIcon} primary disabled={!canSend} onClick={onSend}>
          {t("sendAnyway")}
        </TopicButton>
      </div>
    </Dialog>
  );
});

function mentionMeta(candidate: MentionCandidate, t: Translate): string {
  if (candidate.type !== "agent") return t("personLabel");
  let meta = t("agent");
  if (candidate.owner !== "") meta += ` · ${t("mentionOwner")} ${candidate.owner}`;
  return `${meta} · ${t(candidate.presence)}`;
}
