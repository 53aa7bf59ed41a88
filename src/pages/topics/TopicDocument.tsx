import { ArrowDownIcon, ArrowLeftIcon, ArrowPathIcon, ArrowUpIcon, CheckIcon } from "@heroicons/react/24/outline";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { DraftOf, KeptTexts, Notice, copyText, countLabel, roomTitle } from "../../components";
import { NearViewArea } from "../../components/markdown/nearView";
import { distinctNames, eagerRows, messagePresence, replyTarget } from "../../components/timeline/rules";
import { usePreparationsPoll } from "../../components/timeline/usePreparationsPoll";
import { useReadMark } from "../../components/timeline/useReadMark";
import { useTimelineFollow } from "../../components/timeline/useTimelineFollow";
import { format, type Locale, type Translate } from "../../i18n";
import { visiblePreparations, type Room, type TimelineMessage } from "../../model";
import { keptTextsOf, useCanTakeKeptText, useDraftPhase, type ViewState } from "../../store";
import { Icon } from "../../ui";
import { InboxSourceCard } from "./InboxSourceCard";
import { PreparationPill } from "./PreparationPill";
import { TopicComposer } from "./TopicComposer";
import { TopicEntry } from "./TopicEntry";
import { TopicPremise } from "./TopicPremise";
import type { TopicDocumentStore } from "./topicStore";

export type TopicDocumentView = Pick<
  ViewState,
  | "histories"
  | "keptTexts"
  | "preparations"
  | "devices"
  | "removed"
  | "account"
  | "syncing"
  | "inboxSource"
  | "topicViews"
  | "inbox"
>;

export interface TopicDocumentProps {
  room: Room;
  desktop: TopicDocumentStore;
  view: TopicDocumentView;
  t: Translate;
  locale: Locale;
  onBack: () => void;
}

/** The view follows new rows while it is this close to the end (pixels). */
const STICK_DISTANCE = 8;
export const HIGHLIGHT_MS = 1_600;
export const COPIED_MS = 1_500;
const noRows: readonly TimelineMessage[] = [];

function findEntry(list: HTMLElement | null, messageId: string): HTMLElement | undefined {
  if (!list) return undefined;
  for (const child of list.children) {
    if (child instanceof HTMLElement && child.dataset.messageId === messageId) return child;
  }
  return undefined;
}

/**
 * One topic as a document: its brief, then its latest messages, then the
 * composer. It opens at the brief and follows new rows only once the person
 * has sent a message or scrolled to the end.
 */
export function TopicDocument({ room, desktop, view, t, locale, onBack }: TopicDocumentProps) {
  const history = view.histories[room.id];
  const rows = history?.rows ?? noRows;
  const draftPhase = useDraftPhase(desktop, room.id);
  const canTakeKept = useCanTakeKeptText(desktop, room.id);
  const canReply = room.canSend && draftPhase === "ready";
  const lastLoaded = rows.at(-1)?.sequence ?? 0;
  const ownTopic = view.account !== undefined && room.ownerId === view.account.id;
  const loadedIds = useMemo(() => new Set(rows.map((row) => row.id)), [rows]);
  const eager = useMemo(() => eagerRows(rows, "start"), [rows]);

  const preparations = useMemo(
    () =>
      visiblePreparations(room, rows, view.preparations, view.devices).filter(
        (preparation) => !view.removed.has(preparation.agent),
      ),
    [room, rows, view.preparations, view.devices, view.removed],
  );
  const preparingFor = useMemo(() => {
    const names = new Map<string, string[]>();
    for (const preparation of preparations) {
      names.set(preparation.message, [...(names.get(preparation.message) ?? []), preparation.name]);
    }
    return names;
  }, [preparations]);

  const firstUnread =
    room.unread > 0 && room.readThrough > 0 ? rows.find((row) => row.sequence > room.readThrough)?.sequence : undefined;

  const source = view.inboxSource?.topic === room.id ? view.inboxSource : undefined;
  const sourceLoaded = source !== undefined && loadedIds.has(source.id);

  usePreparationsPoll(desktop, room);
  const follow = useTimelineFollow({ rows, stickDistance: STICK_DISTANCE, startAtEnd: false, measureOnScroll: true });
  const readMark = useReadMark(desktop, room, follow);
  const markEnabled = room.unread > 0 && follow.lastVisible > room.readThrough && !readMark.marking;

  const [titleHidden, setTitleHidden] = useState(false);
  const [highlighted, setHighlighted] = useState<string>();
  const [copied, setCopied] = useState<string>();
  const premiseTitle = useRef<HTMLHeadingElement>(null);
  const highlightTimer = useRef<ReturnType<typeof setTimeout>>(undefined);
  const copiedTimer = useRef<ReturnType<typeof setTimeout>>(undefined);
  const highlightedSource = useRef<object>(undefined);
  const { area: areaRef, list: listRef, stick: stickRef, measure, jumpToLatest: followToLatest, jumpTo, jumpToStart } = follow;
  const { mark } = readMark;

  useEffect(
    () => () => {
      clearTimeout(highlightTimer.current);
      clearTimeout(copiedTimer.current);
    },
    [],
  );

  // Whether the brief's title has scrolled out of view, for the bar's crumb.
  useEffect(() => {
    const box = areaRef.current;
    const title = premiseTitle.current;
    if (!box || !title || typeof IntersectionObserver !== "function") return undefined;
    const watch = new IntersectionObserver(
      (entries) => {
        const last = entries.at(-1);
        if (last) setTitleHidden(!last.isIntersecting);
      },
      { root: box, threshold: 0 },
    );
    watch.observe(title);
    return () => watch.disconnect();
  }, [room.id, areaRef]);

  const measureNextFrame = useCallback(() => {
    requestAnimationFrame(() => measure());
  }, [measure]);

  const jumpToLatest = useCallback(() => {
    followToLatest("smooth");
    measureNextFrame();
  }, [followToLatest, measureNextFrame]);

  const backToPremise = useCallback(() => jumpToStart(), [jumpToStart]);

  // A jump holds what it brought into view there while the bodies around it
  // render, until the person scrolls.
  function jumpToUnread() {
    const stream = listRef.current;
    const target =
      stream?.querySelector<HTMLElement>(".topic-unread-item") ??
      (firstUnread !== undefined ? stream?.querySelector<HTMLElement>(`[data-sequence="${firstUnread}"]`) : null);
    if (target) {
      jumpTo(target, "top");
      measureNextFrame();
    } else jumpToLatest();
  }

  const jumpToMessage = useCallback(
    (messageId: string) => {
      const entry = findEntry(listRef.current, messageId);
      if (!entry) return;
      jumpTo(entry, "centre");
      setHighlighted(messageId);
      clearTimeout(highlightTimer.current);
      highlightTimer.current = setTimeout(() => {
        setHighlighted((shown) => (shown === messageId ? undefined : shown));
      }, HIGHLIGHT_MS);
    },
    [listRef, jumpTo],
  );

  // An inbox request whose message is loaded is shown once per opening.
  useEffect(() => {
    if (!source || source.state !== "ready" || !sourceLoaded || highlightedSource.current === source) return undefined;
    highlightedSource.current = source;
    const frame = requestAnimationFrame(() => jumpToMessage(source.id));
    return () => cancelAnimationFrame(frame);
  }, [source, sourceLoaded, jumpToMessage]);

  const copyMessage = useCallback(async (message: TimelineMessage) => {
    if (message.text === undefined || !(await copyText(message.text))) return;
    setCopied(message.id);
    clearTimeout(copiedTimer.current);
    copiedTimer.current = setTimeout(() => {
      setCopied((shown) => (shown === message.id ? undefined : shown));
    }, COPIED_MS);
  }, []);

  const reply = useCallback((message: TimelineMessage) => desktop.editDraft(room, replyTarget(message)), [desktop, room]);
  const onCopy = useCallback((message: TimelineMessage) => void copyMessage(message), [copyMessage]);
  const markThrough = useCallback((sequence: number) => void mark(sequence), [mark]);
  const followSent = useCallback(() => {
    stickRef.current = true;
  }, [stickRef]);

  const title = roomTitle(room, t);
  const numbers = new Intl.NumberFormat(locale);
  const unreadLabel = countLabel(room.unread);
  let streamCount: string | undefined;
  if (rows.length > 0) {
    streamCount =
      room.messageCount !== undefined && room.messageCount > rows.length
        ? format(t, "latestWindowNote", { shown: numbers.format(rows.length), total: numbers.format(room.messageCount) })
        : format(t, "messagesCount", { count: numbers.format(rows.length) });
  }
  const showSourceCard = source !== undefined && (source.state !== "ready" || (history !== undefined && !sourceLoaded));

  return (
    <article className="topic-doc">
      <header className="topic-bar">
        <div className="topic-bar-left">
          <button type="button" className="topic-btn topic-btn-ghost topic-back-only" onClick={onBack}>
            <Icon source={ArrowLeftIcon} />
            {t("backToTopics")}
          </button>
          {titleHidden && (
            <button type="button" className="topic-bar-crumb" title={t("scrollToTop")} onClick={backToPremise}>
              <Icon source={ArrowUpIcon} />
              <span className="topic-bar-title">{title}</span>
            </button>
          )}
        </div>
        <div className="topic-bar-actions">
          {room.unread > 0 && (
            <>
              <button
                type="button"
                className="topic-unread-btn"
                title={t("jumpUnread")}
                aria-label={`${room.unread} ${t("unread")} · ${t("jumpUnread")}`}
                onClick={jumpToUnread}
              >
                {unreadLabel}
                <span className="topic-unread-unit"> {t("unread")}</span>
              </button>
              <button
                type="button"
                className="topic-btn topic-btn-secondary"
                disabled={!markEnabled}
                aria-disabled={!markEnabled}
                onClick={() => void mark()}
              >
                <Icon source={CheckIcon} />
                {t("markRead")}
              </button>
            </>
          )}
          {lastLoaded > follow.lastVisible && (
            <button
              type="button"
              className="topic-btn topic-btn-ghost"
              aria-label={t("jumpLatest")}
              title={t("jumpLatest")}
              onClick={jumpToLatest}
            >
              <Icon source={ArrowDownIcon} />
              <span className="topic-latest-label">{t("latestShort")}</span>
            </button>
          )}
        </div>
      </header>
      {readMark.failed && (
        <div className="topic-banner">
          <Notice>{t("markFailed")}</Notice>
        </div>
      )}
      <div className="topic-scroll-frame">
        <section
          className="topic-scroll"
          tabIndex={0}
          aria-label={title}
          ref={(node) => {
            areaRef.current = node;
          }}
          onScroll={follow.onScroll}
        >
          <div className="topic-column">
            <TopicPremise room={room} ownTopic={ownTopic} titleRef={premiseTitle} t={t} locale={locale} />
            <div className="topic-stream-head" role="group" aria-label={t("discussionSection")}>
              <span className="topic-stream-label">{t("discussionSection")}</span>
              {streamCount && <span className="topic-stream-count tabular">{streamCount}</span>}
            </div>
            {showSourceCard && source && (
              <InboxSourceCard source={source} desktop={desktop} t={t} room={room} view={view} canReply={canReply} />
            )}
            {history === undefined ? (
              <section className="topic-history-loading" role="status">
                <div className="topic-entry-skeletons" aria-hidden="true">
                  {[0, 1].map((index) => (
                    <div key={index} className="topic-entry-skeleton">
                      <span className="skeleton-avatar" />
                      <span className="skeleton-body">
                        <span className="skeleton-line skeleton-author" />
                        <span className="skeleton-line skeleton-text-long" />
                        <span className="skeleton-line skeleton-text-short" />
                      </span>
                    </div>
                  ))}
                </div>
                <p className="topic-muted">
                  {t("fetchingHistory")} · {t("historyRecovery")}
                </p>
                <button
                  type="button"
                  className="topic-btn topic-btn-secondary"
                  disabled={view.syncing}
                  onClick={() => void desktop.refresh(true)}
                >
                  <Icon source={ArrowPathIcon} />
                  {t("retry")}
                </button>
              </section>
            ) : rows.length === 0 ? (
              <section className="topic-stream-empty">
                <p className="topic-rail-empty-title">{t("noMessages")}</p>
                <p className="topic-muted">{t(room.canSend ? "startConversationHelp" : "emptyReadOnlyHelp")}</p>
              </section>
            ) : (
              <ol
                className="topic-stream"
                aria-label={title}
                ref={(node) => {
                  listRef.current = node;
                }}
              >
                <NearViewArea area={areaRef} opensAt="start">
                  {/* One flat list of keyed items: rows that come or go leave the others mounted. */}
                  {rows.flatMap((message) => {
                    const names = preparingFor.get(message.id);
                    const items = [
                      message.sequence === firstUnread && (
                        <li key={`unread-${message.id}`} className="topic-unread-item">
                          <div className="topic-unread-rule" role="separator" aria-label={t("unreadDivider")}>
                            {t("unreadDivider")}
                          </div>
                        </li>
                      ),
                      <TopicEntry
                        key={message.id}
                        message={message}
                        deferred={!eager.has(message.id)}
                        presence={messagePresence(message, room, history, view)}
                        own={message.actorType === "human" && view.account !== undefined && message.actor === view.account.id}
                        highlighted={highlighted === message.id}
                        copied={copied === message.id}
                        canReply={canReply}
                        markable={room.unread > 0 && message.sequence > room.readThrough}
                        marking={readMark.marking}
                        citedLoaded={message.replyTo !== undefined && loadedIds.has(message.replyTo)}
                        onReply={reply}
                        onCopy={onCopy}
                        onMarkThrough={markThrough}
                        onJumpTo={jumpToMessage}
                        t={t}
                        locale={locale}
                      />,
                      names && (
                        <li key={`prep-${message.id}`} className="topic-prep-row">
                          <PreparationPill names={distinctNames(names)} t={t} locale={locale} />
                        </li>
                      ),
                    ];
                    return items.filter((item) => item !== false && item !== undefined);
                  })}
                </NearViewArea>
              </ol>
            )}
          </div>
        </section>
      </div>
      <KeptTexts
        texts={keptTextsOf(view.keptTexts, room.id)}
        canUse={canTakeKept}
        desktop={desktop}
        t={t}
        className="topic-kept-texts"
      />
      <DraftOf desktop={desktop} roomId={room.id}>
        {(draft) => <TopicComposer room={room} desktop={desktop} t={t} draft={draft} timeline={rows} onSubmitted={followSent} />}
      </DraftOf>
    </article>
  );
}
