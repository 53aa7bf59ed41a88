import "../../styles/topics.css";
import { ArrowLeftIcon, ShieldCheckIcon, Square2StackIcon } from "@heroicons/react/24/outline";
import { useCallback, useEffect, useRef, useState } from "react";
import { GoneRoomDrafts, KeptDraftRooms, roomTitle } from "../../components";
import { prepareMessageText } from "../../components/MarkdownText";
import type { Locale, TextKey, Translate } from "../../i18n";
import { useGoneRooms, type ViewState } from "../../store";
import { Icon } from "../../ui";
import { InboxSourceCard } from "./InboxSourceCard";
import { TopicDocument, type TopicDocumentView } from "./TopicDocument";
import { TopicRail } from "./TopicRail";
import type { TopicFilter } from "./topicRules";
import type { TopicPageStore } from "./topicStore";

export type TopicWorkspaceView = TopicDocumentView & Pick<ViewState, "topics" | "loaded" | "selected" | "denied">;

export interface TopicWorkspaceProps {
  desktop: TopicPageStore;
  view: TopicWorkspaceView;
  t: Translate;
  locale: Locale;
}

/** The topics page: the rail of topics on the left, the open topic on the right. */
export function TopicWorkspace({ desktop, view, t, locale }: TopicWorkspaceProps) {
  const [filter, setFilter] = useState<TopicFilter>("all");
  const [search, setSearch] = useState("");
  const stage = useRef<HTMLElement>(null);
  const searchInput = useRef<HTMLInputElement>(null);
  const lastChosen = useRef<HTMLButtonElement>(null);
  const comingBack = useRef(false);
  // A topic is likely to open soon: its text renders at once.
  useEffect(prepareMessageText, []);

  const selectedId = view.selected.topic;
  const room = selectedId === undefined ? undefined : view.topics.find((topic) => topic.id === selectedId);
  const listed = room !== undefined;

  const choose = useCallback(
    (id: string, button: HTMLButtonElement) => {
      lastChosen.current = button;
      desktop.select("topic", id);
    },
    [desktop],
  );
  const back = useCallback(() => {
    comingBack.current = true;
    desktop.select("topic");
  }, [desktop]);

  // With a topic open the stage takes the focus; on the way back the topic
  // that was opened (or the search field when it is gone) takes it again.
  useEffect(() => {
    if (selectedId !== undefined) stage.current?.focus({ preventScroll: true });
    else if (comingBack.current) {
      const button = lastChosen.current;
      (button?.isConnected ? button : searchInput.current)?.focus();
    }
    comingBack.current = false;
  }, [selectedId, listed]);

  const keptRooms = useGoneRooms(desktop, "topic");

  const source = view.inboxSource;
  let body;
  if (room) {
    body = <TopicDocument key={`${room.id} ${room.conversation}`} room={room} desktop={desktop} view={view} t={t} locale={locale} onBack={back} />;
  } else if (source && source.topic === selectedId && source.state !== "ready") {
    body = <InboxSourceCard source={source} desktop={desktop} t={t} />;
  } else {
    body = <EmptyStage view={view} selectedId={selectedId} desktop={desktop} t={t} onBack={back} />;
  }

  return (
    <section className="topic-workspace" data-room={selectedId !== undefined ? "true" : "false"}>
      <TopicRail
        topics={view.topics}
        loaded={view.loaded.topics === true}
        selectedId={selectedId}
        filter={filter}
        onFilter={setFilter}
        search={search}
        onSearch={setSearch}
        searchInput={searchInput}
        onChoose={choose}
        t={t}
        locale={locale}
        footer={
          <KeptDraftRooms
            rooms={keptRooms}
            selectedId={selectedId}
            onOpen={choose}
            t={t}
          />
        }
      />
      <main className="topic-stage" tabIndex={-1} ref={stage} aria-label={room ? roomTitle(room, t) : t("conversationDetail")}>
        {body}
      </main>
    </section>
  );
}

interface EmptyStageProps {
  view: TopicWorkspaceView;
  selectedId: string | undefined;
  desktop: TopicPageStore;
  t: Translate;
  onBack: () => void;
}

/** No topic to show: none chosen yet, none listed, or the chosen one is gone. */
function EmptyStage({ view, selectedId, desktop, t, onBack }: EmptyStageProps) {
  let title: TextKey;
  let description: TextKey;
  if (selectedId !== undefined) [title, description] = ["conversationUnavailable", "conversationUnavailableHelp"];
  else if (view.topics.length === 0) {
    [title, description] = view.loaded.topics ? ["emptyTopics", "topicsEmptyHelp"] : ["checkingList", "listRecovery"];
  } else [title, description] = ["pickTopic", "pickConversationHelp"];
  return (
    <div className="topic-empty-stage">
      <Icon source={selectedId !== undefined ? ShieldCheckIcon : Square2StackIcon} className="topic-empty-icon" />
      <h1 className="topic-empty-title">{t(title)}</h1>
      <p className="topic-empty-desc">{t(description)}</p>
      {selectedId !== undefined && (
        <div className="topic-empty-actions">
          <button type="button" className="topic-btn topic-btn-secondary topic-back-only" onClick={onBack}>
            <Icon source={ArrowLeftIcon} />
            {t("backToTopics")}
          </button>
          {view.denied.has(selectedId) && (
            <button
              type="button"
              className="topic-btn topic-btn-primary"
              disabled={view.syncing}
              onClick={() => void desktop.refresh(true)}
            >
              <Icon source={ShieldCheckIcon} />
              {t("checkAccess")}
            </button>
          )}
        </div>
      )}
      {/* The text typed in a topic that went away stays on its stage. */}
      {selectedId !== undefined && <GoneRoomDrafts kind="topic" id={selectedId} view={view} desktop={desktop} t={t} />}
    </div>
  );
}
