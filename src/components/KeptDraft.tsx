import { ArrowUturnUpIcon, ClipboardDocumentIcon, TrashIcon } from "@heroicons/react/24/outline";
import { useState } from "react";
import type { TextKey, Translate } from "../i18n";
import type { Draft } from "../store";
import { HStack, Text, VStack } from "../ui";
import { Notice } from "./Notice";
import { ToolButton } from "./ToolButton";
import { copyText } from "./copyText";

export interface KeptDraftProps {
  /** The draft's text as typed. */
  text: string;
  /** What the person is told of it. */
  help: TextKey;
  t: Translate;
  onDiscard: () => void;
  /** Puts the text into its room's composer; no Use button without it. */
  onUse?: () => void;
  /** Above a composer: what it is and its buttons share a line, and the text keeps to a few lines. */
  compact?: boolean;
}

/**
 * A draft kept from before, read-only: to copy elsewhere, to use in its
 * room's composer, or to throw away. It stands on the pane of a room that is
 * no longer available, and beside the composer of a room that already holds
 * words of its own.
 */
export function KeptDraft({ text, help, t, onDiscard, onUse, compact = false }: KeptDraftProps) {
  const [copyNotice, setCopyNotice] = useState<"" | "copied" | "copyFailed">("");
  const copy = async () => {
    setCopyNotice((await copyText(text)) ? "copied" : "copyFailed");
  };
  const said = (
    <Text as="p" size="sm" color="secondary">
      {t(help)}
    </Text>
  );
  const quote = (
    <blockquote className="kept-draft" aria-label={t("message")}>
      {text}
    </blockquote>
  );
  const buttons = (
    <HStack gap={2} wrap justify={compact ? "end" : "center"}>
      <ToolButton labeled label={t("copyDraft")} icon={ClipboardDocumentIcon} onClick={() => void copy()} />
      {onUse && <ToolButton labeled label={t("useDraft")} icon={ArrowUturnUpIcon} onClick={onUse} />}
      <ToolButton labeled label={t("discardDraft")} icon={TrashIcon} onClick={onDiscard} />
    </HStack>
  );
  return (
    <VStack as="section" className="unsent-draft" gap={compact ? 1 : 2} aria-label={t("keptDraft")}>
      {compact ? (
        <HStack className="kept-draft-head" gap={2} align="center" justify="between" wrap>
          {said}
          {buttons}
        </HStack>
      ) : (
        said
      )}
      {quote}
      {!compact && buttons}
      <Notice>{copyNotice ? t(copyNotice) : undefined}</Notice>
    </VStack>
  );
}

/** What the person is told of a kept draft: whether its message may already have been sent. */
export function keptDraftHelp(draft: Draft, roomListed: boolean): TextKey {
  if (draft.phase === "uncertain") return "keptTextMaybeSent";
  return roomListed ? "keptTextHelp" : "keptDraftHelp";
}
