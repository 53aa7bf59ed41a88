import { ClipboardDocumentIcon, TrashIcon } from "@heroicons/react/24/outline";
import { useState } from "react";
import type { Translate } from "../i18n";
import { HStack, Text, VStack } from "../ui";
import { Notice } from "./Notice";
import { ToolButton } from "./ToolButton";
import { copyText } from "./copyText";

export interface KeptDraftProps {
  /** The draft's text as typed. */
  text: string;
  t: Translate;
  onDiscard: () => void;
}

/**
 * The draft of a room that is no longer available, on the pane that says
 * so: read-only, to copy elsewhere or to throw away. The store keeps it and
 * puts it back into the composer when the room comes back.
 */
export function KeptDraft({ text, t, onDiscard }: KeptDraftProps) {
  const [copyNotice, setCopyNotice] = useState<"" | "copied" | "copyFailed">("");
  const copy = async () => {
    setCopyNotice((await copyText(text)) ? "copied" : "copyFailed");
  };
  return (
    <VStack as="section" className="unsent-draft" gap={2} aria-label={t("keptDraft")}>
      <Text as="p" size="sm" color="secondary">
        {t("keptDraftHelp")}
      </Text>
      <blockquote className="kept-draft" aria-label={t("message")}>
        {text}
      </blockquote>
      <HStack gap={2} wrap justify="center">
        <ToolButton labeled label={t("copyDraft")} icon={ClipboardDocumentIcon} onClick={() => void copy()} />
        <ToolButton labeled label={t("discardDraft")} icon={TrashIcon} onClick={onDiscard} />
      </HStack>
      <Notice>{copyNotice ? t(copyNotice) : undefined}</Notice>
    </VStack>
  );
}
