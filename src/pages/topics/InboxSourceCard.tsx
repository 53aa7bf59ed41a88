import { ArrowLeftIcon, ArrowPathIcon, ArrowUturnLeftIcon } from "@heroicons/react/24/outline";
import type { TextKey, Translate } from "../../i18n";
import type { Room, TimelineMessage } from "../../model";
import type { InboxSource, InboxSourceState, ViewState } from "../../store";
import { replyTarget } from "../../components/timeline/rules";
import { Icon } from "../../ui";
import type { InboxSourceStore } from "./topicStore";

export interface InboxSourceCardProps {
  source: InboxSource;
  desktop: InboxSourceStore;
  t: Translate;
  /** Inside a topic document: the topic, the view state and whether a reply may be written. */
  room?: Room;
  view?: Pick<ViewState, "topicViews" | "inbox">;
  canReply?: boolean;
}

const QUOTE_UNITS = 160;

const titles: Readonly<Record<InboxSourceState, TextKey>> = {
  loading: "inboxSourceOpening",
  retry: "inboxSourceRetry",
  missing: "inboxSourceMissing",
  ready: "inboxRequestEarlier",
};

/** The opened thread's copy of the requested message, when the store kept one. */
function threadMessage(source: InboxSource, view: InboxSourceCardProps["view"]): TimelineMessage | undefined {
  const page = view?.topicViews[source.topic]?.[source.id]?.page;
  if (!page) return undefined;
  return [page.focus, page.root, ...page.rows].find((message) => message?.id === source.id);
}

/**
 * What became of an inbox request that the topic does not show: still
 * opening, not verified, gone, or older than the loaded messages (then with
 * its author, text and a reply button).
 */
export function InboxSourceCard({ source, desktop, t, room, view, canReply = false }: InboxSourceCardProps) {
  const message = source.message ?? (room ? threadMessage(source, view) : undefined);
  const item = view?.inbox.data?.items.find((entry) => entry.id === source.id);
  const quote = message
    ? { author: message.actorName, text: message.text }
    : item
      ? { author: item.actorName, text: item.preview }
      : undefined;

  return (
    <section className="topic-stream-empty topic-inbox-source">
      <p className="topic-rail-empty-title">{t(titles[source.state])}</p>
      {source.state === "ready" && quote && (
        <p className="topic-muted">
          <strong>{quote.author}</strong>
          {/* The text is as sent: isolated, its direction controls reorder nothing around it. */}
          {quote.text ? (
            <>
              {" · "}
              <bdi>{quote.text.slice(0, QUOTE_UNITS)}</bdi>
            </>
          ) : null}
        </p>
      )}
      <div className="topic-empty-actions">
        {source.state === "ready" && room && message && (
          <button
            type="button"
            className="topic-btn topic-btn-primary"
            disabled={!canReply}
            onClick={() => desktop.editDraft(room, replyTarget(message))}
          >
            <Icon source={ArrowUturnLeftIcon} />
            {t("replyToRequest")}
          </button>
        )}
        {source.state === "retry" && (
          <button type="button" className="topic-btn topic-btn-secondary" onClick={() => void desktop.openInboxSource(source)}>
            <Icon source={ArrowPathIcon} />
            {t("retry")}
          </button>
        )}
        {source.state !== "loading" && (
          <button type="button" className="topic-btn topic-btn-secondary" onClick={() => desktop.navigate("inbox")}>
            <Icon source={ArrowLeftIcon} />
            {t("backToInbox")}
          </button>
        )}
      </div>
    </section>
  );
}
