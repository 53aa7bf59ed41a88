import { ArrowUturnLeftIcon, CheckIcon } from "@heroicons/react/24/outline";
import { memo } from "react";
import type { Translate } from "../../i18n";
import type { Presence, TimelineMessage } from "../../model";
import { HStack, Icon, IconButton, Text, VStack } from "../../ui";
import { Identity } from "../Identity";
import { MarkdownText } from "../MarkdownText";
import { formatMessageDate, isoDate } from "../timeline/rules";

export interface MessageRowProps {
  message: TimelineMessage;
  /** The body waits until it comes near the visible band (see `eagerRows`). */
  deferred: boolean;
  t: Translate;
  locale: string;
  /** The author's presence, for an agent's message. */
  presence?: Presence;
  /** The author is the signed-in account. */
  own: boolean;
  /** Offer the reply button (the draft is ready in an agent conversation). */
  canReply: boolean;
  /** Offer "mark as read through this message". */
  canMarkThrough: boolean;
  marking: boolean;
  onReply: (message: TimelineMessage) => void;
  onMarkThrough: (sequence: number) => void;
}

/** One message of a direct conversation's timeline. */
export const MessageRow = memo(function MessageRow({
  message, deferred, t, locale, presence, own, canReply, canMarkThrough, marking, onReply, onMarkThrough,
}: MessageRowProps) {
  const agent = message.actorType === "agent";
  const date = formatMessageDate(message.date, locale);
  const replyName = message.replyActor ?? message.replyPreview?.actorName;
  return (
    <li
      className="message-row"
      data-sequence={message.sequence}
      data-reply={message.quote || message.replyTo !== undefined}
      data-own={own}
    >
      <Identity name={message.owner} src={message.avatar} presence={presence} t={t} />
      <VStack className="message-content" gap={1}>
        <HStack className="message-meta" gap={2} align="center" wrap>
          <Text weight="semibold">{message.actorName}</Text>
          {agent && (
            <Text size="sm" color="secondary">
              {t("agent")}
            </Text>
          )}
          {message.quote && message.replyTo === undefined && (
            <span className="inline-symbol" role="img" aria-label={t("response")}>
              <Icon source={ArrowUturnLeftIcon} />
            </span>
          )}
          {date && (
            <Text as="time" dateTime={isoDate(message.date)}>
              {date}
            </Text>
          )}
          {canReply && (
            <IconButton
              size="sm"
              variant="ghost"
              label={`${t("reply")} · ${message.actorName}`}
              tooltip={t("reply")}
              icon={<Icon source={ArrowUturnLeftIcon} />}
              onClick={() => onReply(message)}
            />
          )}
        </HStack>
        {message.replyTo !== undefined && (
          <blockquote className="message-reply">
            <Text size="sm" color="secondary">
              {replyName !== undefined ? `${t("replyingTo")} ${replyName}` : t("reply")}
            </Text>
          </blockquote>
        )}
        {message.replyRequest && (
          <Text as="p" size="sm" color="secondary">
            {`${t("requested")} @${message.replyRequest.name}`}
          </Text>
        )}
        {message.text !== undefined ? (
          <MarkdownText text={message.text} deferred={deferred} />
        ) : (
          <Text as="p" color="secondary">
            {t("nonText")}
          </Text>
        )}
      </VStack>
      {canMarkThrough && (
        <div className="message-actions message-read">
          <IconButton
            size="sm"
            label={t("markThrough")}
            icon={<Icon source={CheckIcon} />}
            isDisabled={marking}
            onClick={() => onMarkThrough(message.sequence)}
          />
        </div>
      )}
    </li>
  );
});
