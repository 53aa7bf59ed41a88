import { ChatBubbleLeftRightIcon, ChevronRightIcon, CodeBracketIcon, RectangleStackIcon } from "@heroicons/react/24/outline";
import { countLabel, roomTitle } from "../../components";
import { format, type Locale, type TextKey, type Translate } from "../../i18n";
import type { Room } from "../../model";
import type { DesktopStore } from "../../store";
import { Icon } from "../../ui";
import {
  formatActivityTime, shownRooms, stripMarkdown, topicStateKey, topicTypeKey, type FeedFilter, type RoomOverview,
} from "./overviewRules";
import { RoomGlyph } from "./RoomGlyph";

const FILTERS: readonly (readonly [FeedFilter, TextKey])[] = [
  ["all", "all"],
  ["unread", "unreadFilter"],
  ["topics", "topics"],
  ["dms", "dms"],
];

export interface FeedPanelProps {
  desktop: DesktopStore;
  overview: RoomOverview;
  anyLoaded: boolean;
  filter: FeedFilter;
  onFilter: (filter: FeedFilter) => void;
  t: Translate;
  locale: Locale;
  formatCount: (value: number) => string;
}

function rowMeta(room: Room, t: Translate): string {
  if (room.kind === "dm") return t(room.system ? "systemCategory" : "overviewDmTag");
  const typeKey = topicTypeKey(room.topicType);
  const parts = [
    room.visibility ? t(room.visibility) : "",
    typeKey ? t(typeKey) : "",
    // The participant count is written without digit grouping.
    room.participantCount !== undefined ? format(t, "participantsCount", { count: String(room.participantCount) }) : "",
  ];
  return parts.filter((part) => part !== "").join(" · ");
}

function FeedRow({ room, desktop, t, locale, formatCount }: { room: Room } & Pick<FeedPanelProps, "desktop" | "t" | "locale" | "formatCount">) {
  const excerpt = room.kind === "topic" ? stripMarkdown(room.description) : "";
  const stateKey = room.kind === "topic" && room.topicState !== "open" ? topicStateKey(room.topicState) : "";
  const unread = countLabel(room.unread, formatCount);
  return (
    <button
      type="button"
      className="overview-feed-row"
      data-unread={room.unread > 0 || undefined}
      onClick={() => desktop.select(room.kind, room.id)}
    >
      <span className="overview-row-glyph" aria-hidden="true">
        <RoomGlyph room={room} />
      </span>
      <span className="overview-row-body">
        <span className="overview-row-top">
          <span className="overview-row-title">{roomTitle(room, t)}</span>
          {stateKey && (
            <span className="topic-state-chip" data-state={room.topicState}>
              {t(stateKey)}
            </span>
          )}
          {room.githubLinked && (
            <span className="overview-row-tag">
              <Icon source={CodeBracketIcon} />
              GitHub
            </span>
          )}
          <span className="overview-row-tail">
            {room.unread > 0 && (
              <span className="topic-unread-pill" role="img" aria-label={`${formatCount(room.unread)} ${t("unread")}`}>
                {unread}
              </span>
            )}
            {room.activity > 0 && (
              <time className="overview-row-time tabular" dateTime={new Date(room.activity).toISOString()}>
                {formatActivityTime(room.activity, locale)}
              </time>
            )}
            <Icon source={ChevronRightIcon} className="overview-row-chevron" />
          </span>
        </span>
        <span className="overview-row-sub">
          {excerpt ? (
            <span className="overview-row-excerpt">{excerpt}</span>
          ) : (
            <span className="overview-row-meta">{rowMeta(room, t)}</span>
          )}
        </span>
      </span>
    </button>
  );
}

const EMPTY_TEXTS: Readonly<Record<FeedFilter, readonly [TextKey, TextKey]>> = {
  all: ["emptyTopics", "topicsEmptyHelp"],
  unread: ["overviewEmptyUnread", "overviewAllCaughtUp"],
  topics: ["emptyTopics", "topicsEmptyHelp"],
  dms: ["emptyDMs", "dmsEmptyHelp"],
};

/** Recent rooms under a filter, at most seven, with the ways into the lists. */
export function FeedPanel(props: FeedPanelProps) {
  const { desktop, overview, anyLoaded, filter, onFilter, t, formatCount } = props;
  const shown = shownRooms(overview, filter);
  const unreadCount = overview.unreadRooms.length;
  const firstUnreadDm = overview.firstUnreadDm;
  const [emptyTitle, emptyText] = EMPTY_TEXTS[filter];

  let body;
  if (!anyLoaded && shown.length === 0) {
    body = (
      <ul className="overview-skeletons" aria-busy="true" aria-label={t("checkingList")}>
        {[0, 1, 2, 3].map((row) => (
          <li key={row} className="overview-skeleton-row">
            <span className="skeleton-line skeleton-title" />
            <span className="skeleton-line skeleton-meta" />
          </li>
        ))}
      </ul>
    );
  } else if (shown.length > 0) {
    body = (
      <ul className="overview-feed-list">
        {shown.map((room) => (
          <li key={room.id}>
            <FeedRow room={room} {...props} />
          </li>
        ))}
      </ul>
    );
  } else {
    body = (
      <section className="overview-empty">
        <h3 className="overview-empty-title">{t(emptyTitle)}</h3>
        <p className="topic-muted">{t(emptyText)}</p>
        {filter !== "all" && (
          <button type="button" className="topic-btn topic-btn-secondary" onClick={() => onFilter("all")}>
            {t("resetFilters")}
          </button>
        )}
      </section>
    );
  }

  return (
    <section className="overview-panel overview-feed-panel">
      <div className="overview-panel-head">
        <h2 className="overview-panel-title">
          {t(filter === "unread" && unreadCount > 0 ? "unreadConversations" : "overviewActivity")}
        </h2>
        <div className="overview-panel-tools">
          <div className="overview-tabs" role="group" aria-label={t("overviewFilterLabel")}>
            {FILTERS.map(([value, key]) => (
              <button
                key={value}
                type="button"
                className="overview-tab"
                data-active={filter === value || undefined}
                aria-pressed={filter === value}
                onClick={() => onFilter(value)}
              >
                {t(key)}
                {value === "unread" && unreadCount > 0 && (
                  <span className="topic-filter-count tabular">{countLabel(unreadCount, formatCount)}</span>
                )}
              </button>
            ))}
          </div>
        </div>
      </div>
      {body}
      <div className="overview-panel-foot">
        <button type="button" className="topic-btn topic-btn-ghost" onClick={() => desktop.navigate("topics")}>
          <Icon source={RectangleStackIcon} />
          {t("viewTopics")}
        </button>
        <button
          type="button"
          className="topic-btn topic-btn-ghost"
          onClick={() => (firstUnreadDm ? desktop.select("dm", firstUnreadDm.id) : desktop.navigate("dms"))}
        >
          <Icon source={ChatBubbleLeftRightIcon} />
          {t(firstUnreadDm ? "openUnreadDM" : "dms")}
        </button>
      </div>
    </section>
  );
}
