import {
  ArrowUturnLeftIcon, AtSymbolIcon, CheckIcon, ClipboardIcon, CpuChipIcon,
} from "@heroicons/react/24/outline";
import { memo } from "react";
import { Identity } from "../../components";
import { MarkdownText } from "../../components/MarkdownText";
import { format, type Locale, type Translate } from "../../i18n";
import type { Presence, TimelineMessage } from "../../model";
import { Icon } from "../../ui";
import { formatEntryDate, formatFullDate } from "./topicRules";

export interface TopicEntryProps {
  message: TimelineMessage;
  /** The body waits until it comes near the visible band (see `eagerRows`). */
  deferred: boolean;
  /** The agent's presence for an agent's message; none for a person's. */
  presence: Presence | undefined;
  /** A person's message written by the signed-in account. */
  own: boolean;
  highlighted: boolean;
  copied: boolean;
  /** Reply buttons are offered (the topic accepts posts and the draft is editable). */
  canReply: boolean;
  /** The row lies past the read mark while something is unread. */
  markable: boolean;
  marking: boolean;
  /** The cited message is among the loaded rows, so the quote can jump to it. */
  citedLoaded: boolean;
  onReply: (message: TimelineMessage) => void;
  onCopy: (message: TimelineMessage) => void;
  onMarkThrough: (sequence: number) => void;
  onJumpTo: (messageId: string) => void;
  t: Translate;
  locale: Locale;
}

function EntryView(props: TopicEntryProps) {
  const { message, presence, own, t, locale } = props;
  const agent = message.actorType === "agent";
  const date = formatEntryDate(message.date, locale);
  const copyLabel = t(props.copied ? "copiedShort" : "copyMessage");
  return (
    <li
      className="topic-entry"
      data-sequence={message.sequence}
      data-message-id={message.id}
      data-actor={agent ? "agent" : "human"}
      data-own={own ? "true" : undefined}
      data-highlighted={props.highlighted ? "true" : undefined}
    >
      <div className="topic-entry-head">
        <div className="topic-entry-author">
          <Identity name={message.owner} src={message.avatar} presence={presence} t={t} />
          <div className="topic-author-text">
            <span className="topic-author-line">
              <strong className="topic-author-name">{message.actorName}</strong>
              {own && <span className="topic-self-badge">{t("you")}</span>}
              {agent && (
                <span className="topic-agent-badge">
                  <Icon source={CpuChipIcon} />
                  {format(t, "agentFor", { owner: message.owner })}
                </span>
              )}
              {agent && presence && (
                <span className="topic-agent-presence" data-presence={presence}>
                  · {t(presence)}
                </span>
              )}
            </span>
            <span className="topic-author-sub">
              {date !== "" && (
                <time dateTime={new Date(message.date).toISOString()} title={formatFullDate(message.date, locale)}>
                  {date}
                </time>
              )}
              <span className="topic-seq tabular">#{message.sequence}</span>
            </span>
          </div>
        </div>
        <div className="topic-entry-actions">
          {props.canReply && (
            <button
              type="button"
              className="topic-icon-action"
              aria-label={`${t("reply")} · ${message.actorName}`}
              title={t("reply")}
              onClick={() => props.onReply(message)}
            >
              <Icon source={ArrowUturnLeftIcon} />
            </button>
          )}
          {message.text !== undefined && (
            <button
              type="button"
              className="topic-icon-action"
              aria-label={copyLabel}
              title={copyLabel}
              onClick={() => props.onCopy(message)}
            >
              <Icon source={props.copied ? CheckIcon : ClipboardIcon} />
            </button>
          )}
          {props.markable && (
            <button
              type="button"
              className="topic-icon-action"
              aria-label={t("markThrough")}
              title={t("markThrough")}
              disabled={props.marking}
              onClick={() => props.onMarkThrough(message.sequence)}
            >
              <Icon source={CheckIcon} />
            </button>
          )}
        </div>
      </div>
      {message.replyTo !== undefined && <EntryQuote {...props} />}
      {message.replyRequest && (
        <p className="topic-reply-request">
          <Icon source={AtSymbolIcon} />
          {t("requested")} @{message.replyRequest.name}
        </p>
      )}
      <div className="topic-entry-body">
        {message.text !== undefined ? <MarkdownText text={message.text} deferred={props.deferred} /> : <span className="topic-muted">{t("nonText")}</span>}
      </div>
    </li>
  );
}

/** The message this one answers: a button to it when it is loaded, else a plain quote. */
function EntryQuote({ message, citedLoaded, onJumpTo, t }: TopicEntryProps) {
  const preview = message.replyPreview;
  const author = preview?.actorName || message.replyActor;
  const copy = (
    <>
      <Icon source={ArrowUturnLeftIcon} className="topic-quote-icon" />
      <span className="topic-quote-copy">
        <span className="topic-quote-author">
          {author ? `${t("replyingTo")} ${author}` : t("reply")}
          {preview?.actorType === "agent" ? ` · ${t("agent")}` : null}
        </span>
        {preview?.text ? <span className="topic-quote-excerpt">{preview.text}</span> : null}
      </span>
    </>
  );
  const cited = message.replyTo;
  if (citedLoaded && cited !== undefined) {
    return (
      <button type="button" className="topic-quote topic-quote-link" title={t("jumpToQuoted")} onClick={() => onJumpTo(cited)}>
        {copy}
      </button>
    );
  }
  return <blockquote className="topic-quote">{copy}</blockquote>;
}

/** One message of the stream; it renders again only when something it shows changes. */
export const TopicEntry = memo(EntryView);
