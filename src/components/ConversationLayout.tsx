import { ArrowLeftIcon, ArrowPathIcon, MagnifyingGlassIcon, ShieldCheckIcon } from "@heroicons/react/24/outline";
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { Locale, Translate } from "../i18n";
import type { Room } from "../model";
import { useGoneRooms, type DesktopStore, type ViewState } from "../store";
import { Heading, HStack, Icon, Layout, LayoutContent, LayoutPanel, Text, TextInput, VStack } from "../ui";
import { DirectRoomList } from "./DirectRoomList";
import { EmptyPane } from "./EmptyPane";
import { KeptDraftRooms } from "./KeptDraftRooms";
import { prepareMessageText } from "./MarkdownText";
import { GoneRoomDrafts } from "./KeptTexts";
import { ToolButton } from "./ToolButton";
import { ConversationView, type ConversationStore } from "./conversation/ConversationView";
import { roomTitle } from "./roomTitle";

export type ConversationLayoutStore = ConversationStore & Pick<DesktopStore, "select">;

export interface ConversationLayoutProps {
  desktop: ConversationLayoutStore;
  view: ViewState;
  kind: "dm";
  t: Translate;
  locale: Locale;
}

/** The rooms whose shown title holds the search text, letter case ignored. */
export function matchingRooms(rooms: readonly Room[], search: string, t: Translate, locale: string): readonly Room[] {
  const needle = search.trim().toLocaleLowerCase(locale);
  if (needle === "") return rooms;
  return rooms.filter((room) => roomTitle(room, t).toLocaleLowerCase(locale).includes(needle));
}

/**
 * The direct-messages page: the conversations on the left, the open one on
 * the right. Narrow windows show one side at a time (the style sheet keys
 * on `data-room`), so focus moves with the person: into the conversation
 * when one opens, back to the row they came from when it closes.
 */
export function ConversationLayout({ desktop, view, kind, t, locale }: ConversationLayoutProps) {
  const [search, setSearch] = useState("");
  const lastRow = useRef<HTMLButtonElement | null>(null);
  const searchInput = useRef<HTMLInputElement | null>(null);
  const detail = useRef<HTMLDivElement | null>(null);
  const comingBack = useRef(false);
  // A conversation is likely to open soon: its text renders at once.
  useEffect(prepareMessageText, []);

  const selectedId = view.selected.dm;
  const room = selectedId === undefined ? undefined : view.dms.find((candidate) => candidate.id === selectedId);
  const shown = useMemo(() => matchingRooms(view.dms, search, t, locale), [view.dms, search, t, locale]);
  const keptRooms = useGoneRooms(desktop, kind);

  const back = () => {
    comingBack.current = true;
    desktop.select(kind);
  };

  const listed = room !== undefined;
  useLayoutEffect(() => {
    if (selectedId !== undefined) {
      detail.current?.focus({ preventScroll: true });
    } else if (comingBack.current) {
      const row = lastRow.current;
      if (row && row.isConnected) row.focus();
      else searchInput.current?.focus();
    }
    comingBack.current = false;
  }, [selectedId, listed]);

  const open = useCallback(
    (id: string, row: HTMLButtonElement) => {
      lastRow.current = row;
      desktop.select(kind, id);
    },
    [desktop, kind],
  );

  const clearSearch = () => {
    setSearch("");
    searchInput.current?.focus();
  };

  const roster = (
    <LayoutPanel width="var(--roster-width)" className="conversation-roster" padding={0} hasDivider label={t("dms")}>
      <section className="roster-pane">
        <VStack as="header" className="pane-heading" padding={4} gap={3}>
          <Heading level={2} accessibilityLevel={1}>
            {t("dms")}
          </Heading>
          <TextInput
            ref={searchInput}
            type="search"
            label={t("searchDMs")}
            isLabelHidden
            placeholder={t("searchDMs")}
            startIcon={<Icon source={MagnifyingGlassIcon} />}
            hasClear
            clearLabel={t("clear")}
            className="search-field"
            value={search}
            onChange={setSearch}
          />
        </VStack>
        {shown.length > 0 ? (
          <DirectRoomList rooms={shown} selectedId={selectedId} view={view} onOpen={open} t={t} />
        ) : (
          <VStack padding={4} gap={2}>
            <Text as="p" role="status">
              {!view.loaded.dms ? t("checkingList") : search !== "" ? t("noMatches") : t("emptyDMs")}
            </Text>
            {search !== "" ? (
              <ToolButton labeled label={t("resetFilters")} icon={ArrowPathIcon} onClick={clearSearch} />
            ) : (
              <Text as="p" size="sm" color="secondary">
                {t(view.loaded.dms ? "dmsEmptyHelp" : "listRecovery")}
              </Text>
            )}
          </VStack>
        )}
        <KeptDraftRooms
          rooms={keptRooms}
          selectedId={selectedId}
          onOpen={open}
          t={t}
        />
      </section>
    </LayoutPanel>
  );

  const content = (
    <LayoutContent
      ref={detail}
      className="conversation-detail"
      padding={0}
      isScrollable={false}
      tabIndex={-1}
      role="region"
      aria-label={room ? roomTitle(room, t) : t("conversationDetail")}
    >
      {room ? (
        <ConversationView
          key={`${room.id} ${room.conversation} ${room.membershipSince ?? ""}`}
          room={room}
          desktop={desktop}
          view={view}
          t={t}
          locale={locale}
          onBack={back}
        />
      ) : (
        <EmptyPane
          title={t(selectedId !== undefined ? "conversationUnavailable" : "pickDM")}
          description={t(selectedId !== undefined ? "conversationUnavailableHelp" : "pickConversationHelp")}
        >
          {selectedId !== undefined && (
            <HStack gap={2} wrap justify="center">
              <ToolButton labeled label={t("backToDMs")} icon={ArrowLeftIcon} className="conversation-back" onClick={back} />
              {view.denied.has(selectedId) && (
                <ToolButton
                  labeled
                  label={t("checkAccess")}
                  icon={ShieldCheckIcon}
                  busy={view.syncing}
                  onClick={() => void desktop.refresh(true)}
                />
              )}
            </HStack>
          )}
          {/* The text typed in a conversation that went away stays on its pane. */}
          {selectedId !== undefined && <GoneRoomDrafts kind={kind} id={selectedId} view={view} desktop={desktop} t={t} />}
        </EmptyPane>
      )}
    </LayoutContent>
  );

  return (
    <Layout
      className="conversation-layout"
      data-room={selectedId !== undefined}
      padding={0}
      startPanel={roster}
      content={content}
    />
  );
}
