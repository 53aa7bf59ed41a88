import { ArrowPathIcon, CodeBracketIcon, MagnifyingGlassIcon, XMarkIcon } from "@heroicons/react/24/outline";
import { memo, useCallback, useMemo, useState, type ReactNode, type RefObject } from "react";
import { countLabel, roomTitle } from "../../components";
import { useListWindow } from "../../components/useListWindow";
import { windowItems } from "../../components/windowItems";
import type { Locale, TextKey, Translate } from "../../i18n";
import type { Room } from "../../model";
import { Icon } from "../../ui";
import { VisibilityIcon } from "./topicIcons";
import {
  emptyRailKey, formatRailDate, shownTopics, topicFilters, topicStateKey, topicTypeKey, unreadTopicCount,
  type TopicFilter,
} from "./topicRules";

export interface TopicRailProps {
  topics: readonly Room[];
  /** The topic list was read in this session. */
  loaded: boolean;
  selectedId: string | undefined;
  filter: TopicFilter;
  onFilter: (filter: TopicFilter) => void;
  search: string;
  onSearch: (search: string) => void;
  searchInput: RefObject<HTMLInputElement | null>;
  /** A topic was chosen; its button is remembered for the way back. */
  onChoose: (id: string, button: HTMLButtonElement) => void;
  t: Translate;
  locale: Locale;
  /** Shown at the foot of the rail, below the topics. */
  footer?: ReactNode;
}

const filterLabels: Readonly<Record<TopicFilter, TextKey>> = {
  all: "all",
  unread: "unreadFilter",
  public: "public",
  private: "private",
};

const SKELETON_ROWS = 4;

/** The list of topics on the left: a count, a search field, four filters and the topics. */
export function TopicRail(props: TopicRailProps) {
  const { topics, loaded, filter, onFilter, search, onSearch, searchInput, t, locale } = props;
  const shown = useMemo(
    () => shownTopics(topics, { filter, search, locale, title: (room) => roomTitle(room, t) }),
    [topics, filter, search, locale, t],
  );
  const unreadTopics = useMemo(() => unreadTopicCount(topics), [topics]);
  // A long rail renders only the topics around its visible part, and the
  // open topic and the one last chosen wherever they are: on the way back
  // the chosen topic's button takes the focus.
  const [chosenId, setChosenId] = useState<string>();
  const { selectedId, onChoose } = props;
  const kept = useMemo(
    () => shown.flatMap((room, index) => (room.id === selectedId || room.id === chosenId ? [index] : [])),
    [shown, selectedId, chosenId],
  );
  const { list, onScroll, ...span } = useListWindow(shown.length, kept);
  const choose = useCallback(
    (id: string, button: HTMLButtonElement) => {
      setChosenId(id);
      onChoose(id, button);
    },
    [onChoose],
  );
  const count = loaded ? new Intl.NumberFormat(locale).format(topics.length) : "—";
  const narrowed = search !== "" || filter !== "all";

  function resetFilters() {
    onSearch("");
    onFilter("all");
    searchInput.current?.focus();
  }

  return (
    <aside className="topic-rail" aria-label={t("topics")}>
      <div className="topic-rail-head">
        <div className="topic-rail-title-row">
          <h2 className="topic-rail-title">{t("topics")}</h2>
          <span className="topic-rail-count" aria-label={`${count} ${t("topics")}`}>
            {count}
          </span>
        </div>
        <label className="topic-search">
          <Icon source={MagnifyingGlassIcon} className="topic-search-icon" />
          <input
            ref={searchInput}
            type="search"
            value={search}
            placeholder={t("searchTopics")}
            aria-label={t("searchTopics")}
            onChange={(event) => onSearch(event.currentTarget.value)}
          />
          {search !== "" && (
            <button
              type="button"
              className="topic-search-clear"
              aria-label={t("clear")}
              onClick={() => {
                onSearch("");
                searchInput.current?.focus();
              }}
            >
              <Icon source={XMarkIcon} />
            </button>
          )}
        </label>
        <nav className="topic-filters" aria-label={t("topicFilterLabel")}>
          {topicFilters.map((value) => (
            <button
              key={value}
              type="button"
              className="topic-filter-pill"
              aria-pressed={value === filter}
              data-active={value === filter ? "true" : undefined}
              onClick={() => onFilter(value)}
            >
              {t(filterLabels[value])}
              {value === "unread" && unreadTopics > 0 && <span className="topic-filter-count">{unreadTopics}</span>}
            </button>
          ))}
        </nav>
      </div>
      {!loaded && topics.length === 0 ? (
        <>
          <ul className="topic-skeleton-list" aria-label={t("checkingList")}>
            {Array.from({ length: SKELETON_ROWS }, (_, index) => (
              <li key={index} className="topic-skeleton-row" aria-hidden="true">
                <span className="skeleton-line skeleton-title" />
                <span className="skeleton-line skeleton-meta" />
              </li>
            ))}
          </ul>
          <div className="topic-rail-status" role="status">
            <span>{t("checkingList")}</span>
            <span className="topic-muted">{t("listRecovery")}</span>
          </div>
        </>
      ) : shown.length > 0 ? (
        <ul className="topic-list" aria-label={t("topics")} ref={list} onScroll={onScroll}>
          {windowItems(
            span,
            shown.length,
            (index) => {
              const room = shown[index]!;
              return (
                <TopicRailItem
                  key={room.id}
                  room={room}
                  selected={room.id === selectedId}
                  onChoose={choose}
                  position={span.windowed ? index + 1 : undefined}
                  listed={span.windowed ? shown.length : undefined}
                  t={t}
                  locale={locale}
                />
              );
            },
            "topic-list-spacer",
          )}
        </ul>
      ) : (
        <section className="topic-rail-empty">
          <p className="topic-rail-empty-title">{t(emptyRailKey(filter, search))}</p>
          {narrowed ? (
            <button type="button" className="topic-btn topic-btn-secondary" onClick={resetFilters}>
              <Icon source={ArrowPathIcon} />
              {t("resetFilters")}
            </button>
          ) : (
            <p className="topic-muted">{t("topicsEmptyHelp")}</p>
          )}
        </section>
      )}
      {props.footer}
    </aside>
  );
}

interface TopicRailItemProps {
  room: Room;
  selected: boolean;
  /** In a rail that renders only part of its topics: where this one stands, of how many. */
  position: number | undefined;
  listed: number | undefined;
  onChoose: (id: string, button: HTMLButtonElement) => void;
  t: Translate;
  locale: Locale;
}

/** One topic of the rail; it renders again only when its record, its selection or the language changes. */
const TopicRailItem = memo(function TopicRailItem({ room, selected, position, listed, onChoose, t, locale }: TopicRailItemProps) {
  const date = formatRailDate(room.activity, locale);
  const stateKey = room.topicState !== "open" ? topicStateKey(room.topicState) : undefined;
  const typeKey = room.visibility !== "unlisted" ? topicTypeKey(room.topicType) : undefined;
  return (
    <li data-selected={selected ? "true" : undefined} aria-setsize={listed} aria-posinset={position}>
      <button
        type="button"
        className="topic-item"
        aria-current={selected ? "true" : undefined}
        data-unread={room.unread > 0 ? "true" : undefined}
        onClick={(event) => onChoose(room.id, event.currentTarget)}
      >
        <span className="topic-item-top">
          <span className="topic-item-name">{roomTitle(room, t)}</span>
          {date !== "" && (
            <time className="topic-item-date" dateTime={new Date(room.activity).toISOString()}>
              {date}
            </time>
          )}
        </span>
        <span className="topic-item-meta">
          <span className="topic-item-tags">
            {room.visibility && (
              <span className="topic-meta-chip">
                <VisibilityIcon visibility={room.visibility} />
                {t(room.visibility)}
              </span>
            )}
            {stateKey ? (
              <span className="topic-state-chip" data-state={room.topicState}>
                {t(stateKey)}
              </span>
            ) : (
              typeKey && (
                <>
                  <span className="topic-meta-sep" aria-hidden="true">
                    ·
                  </span>
                  <span className="topic-meta-text">{t(typeKey)}</span>
                </>
              )
            )}
            {room.githubLinked && (
              <span className="topic-meta-chip topic-github-chip">
                <Icon source={CodeBracketIcon} />
                GitHub
              </span>
            )}
          </span>
          {room.unread > 0 && (
            <span className="topic-unread-pill" aria-label={`${room.unread} ${t("unread")}`}>
              {countLabel(room.unread)}
            </span>
          )}
        </span>
      </button>
    </li>
  );
});
