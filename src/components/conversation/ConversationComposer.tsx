import {
  ArrowPathIcon, ClipboardDocumentIcon, PaperAirplaneIcon, TrashIcon, XMarkIcon,
} from "@heroicons/react/24/outline";
import { memo, useCallback, useEffect, useId, useRef, useState, type KeyboardEvent } from "react";
import { fill, type TextKey, type Translate } from "../../i18n";
import { isSendableText, type Room, type TimelineMessage } from "../../model";
import type { DesktopStore, Draft, DraftPhase } from "../../store";
import { Dialog, DialogHeader, HStack, Text, TextArea, VStack } from "../../ui";
import { Notice } from "../Notice";
import { ToolButton } from "../ToolButton";
import { copyText } from "../copyText";

/** The most a message may hold, in code points. */
export const MESSAGE_LIMIT = 10_000;

export type ComposerStore = Pick<DesktopStore, "editDraft" | "send" | "checkDraft" | "discardDraft" | "confirmResend">;

export interface ConversationComposerProps {
  room: Room;
  desktop: ComposerStore;
  t: Translate;
  /** The room's draft, or the empty draft. */
  draft: Draft;
  /** The shown rows, to name the replied message's author. */
  timeline: readonly TimelineMessage[];
}

/** Over the limit: more than 10,000 UTF-16 code units and more than 10,000 code points. */
export function isOverLimit(text: string): boolean {
  if (text.length <= MESSAGE_LIMIT) return false;
  let points = 0;
  for (const _ of text) {
    points += 1;
    if (points > MESSAGE_LIMIT) return true;
  }
  return false;
}

/** The status line of the phases past `ready`. */
const phaseNotice: Record<Exclude<DraftPhase, "ready">, TextKey> = {
  blocked: "sendingBlocked",
  sending: "sending",
  uncertain: "uncertain",
  checking: "checking",
  checkFailed: "checkFailed",
  checked: "checked",
  confirm: "checked",
};

function statusKey(room: Room, draft: Draft): TextKey | undefined {
  // A message that may have been sent before a re-join says so until it is checked.
  if (draft.phase === "uncertain" && draft.error === "rejoinedMaybeSent") return draft.error;
  if (draft.phase !== "ready") return phaseNotice[draft.phase];
  if (room.system) return undefined;
  return room.canSend ? draft.error : "readOnlyDM";
}

/**
 * The composer of a direct conversation. It never loses what was typed:
 * while the outcome of a send is unknown the text stays on screen,
 * read-only, with the checks that decide whether to clear it or send again.
 */
export function ConversationComposer({ room, desktop, t, draft, timeline }: ConversationComposerProps) {
  const editor = useRef<HTMLTextAreaElement | null>(null);
  const [copyNotice, setCopyNotice] = useState<"" | "copied" | "copyFailed">("");
  const hintId = useId();

  const { phase, text } = draft;
  const editable = room.canSend && phase === "ready";
  const overLimit = isOverLimit(text);
  const sendable = editable && isSendableText(text);
  const inputShown = room.canSend && (phase === "ready" || phase === "sending");
  const replyActor = draft.reply === undefined
    ? undefined
    : (timeline.find((row) => row.id === draft.reply)?.actorName ?? draft.replyPreview?.actor);

  // A reply target chosen here brings the person to the editor. A draft that
  // already had one when its conversation opened leaves the focus where the
  // opening put it, on the conversation.
  const shownReply = useRef({ room: room.id, reply: draft.reply });
  useEffect(() => {
    const before = shownReply.current;
    shownReply.current = { room: room.id, reply: draft.reply };
    if (draft.reply !== undefined && before.room === room.id && before.reply !== draft.reply) editor.current?.focus();
  }, [room.id, draft.reply]);

  const send = () => {
    if (sendable) void desktop.send(room);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key !== "Enter" || !(event.ctrlKey || event.metaKey)) return;
    if (event.target !== editor.current || event.nativeEvent.isComposing) return;
    event.preventDefault();
    send();
  };
  const copy = async () => {
    setCopyNotice((await copyText(text)) ? "copied" : "copyFailed");
  };
  const discard = () => {
    desktop.discardDraft(room);
    setCopyNotice("");
  };
  const cancelResend = useCallback(() => desktop.confirmResend(room, false), [desktop, room]);
  const sendAgain = useCallback(() => void desktop.send(room, true), [desktop, room]);
  // The button is enabled only while the text can be sent.
  const sendFromButton = useCallback(() => void desktop.send(room), [desktop, room]);

  const status = statusKey(room, draft);
  const recoveryShown = (phase !== "ready" && phase !== "sending") || (!room.canSend && text !== "");
  const checkShown = phase !== "ready" && phase !== "sending" && phase !== "confirm";
  const limit = new Intl.NumberFormat().format(MESSAGE_LIMIT);

  return (
    <VStack className="composer">
      {editable && draft.reply !== undefined && (
        <HStack className="compose-context" gap={2} align="center" wrap>
          <Text size="sm">{replyActor !== undefined ? `${t("replyingTo")} ${replyActor}` : t("reply")}</Text>
          <ToolButton
            label={t("cancelReply")}
            icon={XMarkIcon}
            onClick={() => desktop.editDraft(room, { reply: undefined })}
          />
        </HStack>
      )}
      {inputShown && (
        <HStack className="compose-input" gap={3} align="end">
          <TextArea
            ref={editor}
            label={t("message")}
            isLabelHidden
            placeholder={t("write")}
            rows={2}
            className="compose-editor"
            isDisabled={!editable}
            aria-describedby={sendable ? hintId : undefined}
            status={overLimit ? "error" : undefined}
            errorMessage={overLimit ? fill(t("messageLimit"), { limit }) : undefined}
            value={text}
            onChange={(value) => desktop.editDraft(room, { text: value })}
            onKeyDown={onKeyDown}
          />
          <SendColumn editable={editable} sendable={sendable} hintId={hintId} onSend={sendFromButton} t={t} />
        </HStack>
      )}
      <Notice>{status ? t(status) : undefined}</Notice>
      {room.system && (
        <Text as="p" size="sm" color="secondary">
          {t("systemHelp")}
        </Text>
      )}
      {!inputShown && text !== "" && (
        <blockquote className="kept-draft" aria-label={t("message")}>
          {text}
        </blockquote>
      )}
      {recoveryShown && (
        <HStack className="recovery-actions" gap={2} align="center" wrap>
          {checkShown && (
            <ToolButton
              labeled
              primary
              label={t(phase === "blocked" ? "checkPosting" : "checkMessage")}
              icon={ArrowPathIcon}
              busy={phase === "checking"}
              onClick={() => void desktop.checkDraft(room)}
            />
          )}
          {text !== "" && <ToolButton labeled label={t("copyDraft")} icon={ClipboardDocumentIcon} onClick={() => void copy()} />}
          {phase === "checked" && <ToolButton labeled label={t("clearDelivered")} icon={TrashIcon} onClick={discard} />}
          {phase === "blocked" && <ToolButton labeled label={t("discardDraft")} icon={TrashIcon} onClick={discard} />}
          {(phase === "checked" || phase === "confirm") && room.canSend && (
            <ToolButton
              labeled
              label={t("resend")}
              icon={PaperAirplaneIcon}
              onClick={(event) => {
                event.currentTarget.focus({ preventScroll: true });
                desktop.confirmResend(room, true);
              }}
            />
          )}
        </HStack>
      )}
      <Notice>{copyNotice ? t(copyNotice) : undefined}</Notice>
      <ResendDialog open={phase === "confirm"} canSend={room.canSend} onCancel={cancelResend} onSend={sendAgain} t={t} />
    </VStack>
  );
}

interface SendColumnProps {
  editable: boolean;
  sendable: boolean;
  hintId: string;
  onSend: () => void;
  t: Translate;
}

/** The Send button and its shortcut; it renders again only when the draft becomes sendable or stops being so. */
const SendColumn = memo(function SendColumn({ editable, sendable, hintId, onSend, t }: SendColumnProps) {
  return (
    <VStack gap={1} align="end">
      <ToolButton labeled primary label={t("send")} icon={PaperAirplaneIcon} disabled={editable && !sendable} busy={!editable} onClick={onSend} />
      {sendable && (
        <Text id={hintId} size="xsm" color="secondary" className="send-shortcut">
          {t("sendShortcut")}
        </Text>
      )}
    </VStack>
  );
});

/** The warning before sending again a message whose first send may have arrived. */
export interface ResendDialogProps {
  open: boolean;
  canSend: boolean;
  onCancel: () => void;
  onSend: () => void;
  t: Translate;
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
      purpose="form"
      width={560}
      aria-describedby={warningId}
    >
      <DialogHeader title={t("resend")} />
      <VStack gap={3} padding={4}>
        <Text as="p" id={warningId}>
          {t("resendWarning")}
        </Text>
        <HStack gap={1} justify="end" wrap>
          <ToolButton labeled label={t("cancelResend")} icon={XMarkIcon} onClick={onCancel} />
          <ToolButton labeled primary label={t("sendAnyway")} icon={PaperAirplaneIcon} disabled={!canSend} onClick={onSend} />
        </HStack>
      </VStack>
    </Dialog>
  );
});
