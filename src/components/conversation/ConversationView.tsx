import { ArrowDownIcon, ArrowLeftIcon, ArrowPathIcon, CheckIcon } from "@heroicons/react/24/outline";
import { useCallback, useMemo } from "react";
import type { Translate } from "../../i18n";
import { visiblePreparations, type Room, type TimelineMessage } from "../../model";
import { keptTextsOf, useCanTakeKeptText, useDraftPhase, type DesktopStore, type ViewSource, type ViewState } from "../../store";
import { Heading, HStack, Icon, IconButton, Text } from "../../ui";
import { DraftOf } from "../DraftOf";
import { EmptyPane } from "../EmptyPane";
import { KeptTexts } from "../KeptTexts";
import { Identity } from "../Identity";
import { Notice } from "../Notice";
import { ToolButton } from "../ToolButton";
import { UnreadBadge } from "../UnreadBadge";
import { roomTitle } from "../roomTitle";
import { TypingIndicator } from "../timeline/TypingIndicator";
import { NearViewArea } from "../markdown/nearView";
import { distinctNames, eagerRows, messagePresence, replyTarget, roomPresence } from "../timeline/rules";
import { usePreparationsPoll } from "../timeline/usePreparationsPoll";
import { useReadMark } from "../timeline/useReadMark";
import { useTimelineFollow } from "../timeline/useTimelineFollow";
import { ConversationComposer } from "./ConversationComposer";
import { MessageRow } from "./MessageRow";

/** The view follows new messages while it is at most this far from the end (pixels). */
const STICK_DISTANCE = 2;

export type ConversationStore = ViewSource &
  Pick<
    DesktopStore,
    | "refreshPreparations"
    | "markRead"
    | "editDraft"
    | "refresh"
    | "send"
    | "checkDraft"
    | "discardDraft"
    | "confirmResend"
    | "useKeptText"
    | "discardKeptText"
  >;

export interface ConversationViewProps {
  room: Room;
  desktop: ConversationStore;
  view: ViewState;
  t: Translate;
  locale: string;
  onBack: () => void;
}

const noRows: readonly TimelineMessage[] = [];

/** One open direct conversation: header, timeline and composer. */
export function ConversationView({ room, desktop, view, t, locale, onBack }: ConversationViewProps) {
  const history = view.histories[room.id];
  const rows = history?.rows ?? noRows;
  const draftPhase = useDraftPhase(desktop, room.id);
  const canTakeKept = useCanTakeKeptText(desktop, room.id);
  const account = view.account;
  const presence = roomPresence(room, view);
  const title = roomTitle(room, t);
  const agentRoom = room.agent !== undefined;
  const canReply = room.canSend && draftPhase === "ready" && agentRoom;
  const lastLoaded = rows.at(-1)?.sequence ?? 0;

  usePreparationsPoll(desktop, room);
  const timeline = useTimelineFollow({ rows, stickDistance: STICK_DISTANCE, startAtEnd: true });
  const eager = useMemo(() => eagerRows(rows, "end"), [rows]);
  const readMark = useReadMark(desktop, room, timeline);
  const { area: areaRef, lastVisible, onScroll, jumpToLatest: followToLatest } = timeline;

  const typingNames = useMemo(
    () =>
      distinctNames(
        visiblePreparations(room, rows, view.preparations, view.devices)
          .filter((preparation) => !view.removed.has(preparation.agent))
          .map((preparation) => preparation.name),
      ),
    [room, rows, view.preparations, view.devices, view.removed],
  );

  const onReply = useCallback(
    (message: TimelineMessage) => desktop.editDraft(room, replyTarget(message)),
    [desktop, room],
  );
  const { mark } = readMark;
  const onMarkThrough = useCallback((sequence: number) => void mark(sequence), [mark]);

  const jumpToLatest = () => {
    followToLatest();
    areaRef.current?.focus({ preventScroll: true });
  };

  // The account's own agent conversation shows the account's picture.
  const ownAgentRoom = agentRoom && account !== undefined && room.user === account.id;
  const identityName = ownAgentRoom ? account.name : room.name;
  const identitySrc = ownAgentRoom ? (account.avatar ?? room.avatar) : room.avatar;

  return (
    <article className="conversation">
      <HStack as="header" className="pane-heading" padding={4} gap={3} align="center" justify="between">
        <HStack className="conversation-title" gap={3} align="center">
          <ToolButton label={t("backToDMs")} icon={ArrowLeftIcon} className="conversation-back" onClick={onBack} />
          {agentRoom && !room.system && <Identity name={identityName} src={identitySrc} presence={presence} t={t} />}
          <HStack className="conversation-heading" gap={2} align="baseline" wrap>
            <Heading level={3} accessibilityLevel={2}>
              {title}
            </Heading>
            {agentRoom && (
              <Text size="sm" color="secondary">
                {t("agent")}
              </Text>
            )}
            {!room.canSend && <span className="conversation-read-only">{t("readOnlyLabel")}</span>}
          </HStack>
          <TypingIndicator names={typingNames} t={t} locale={locale} />
        </HStack>
        <HStack gap={1} align="center">
          <UnreadBadge count={room.unread} t={t} />
          {room.unread > 0 && (
            <ToolButton
              labeled
              label={t("markRead")}
              icon={CheckIcon}
              disabled={!(lastVisible > room.readThrough)}
              busy={readMark.marking}
              onClick={() => void mark()}
            />
          )}
          {lastLoaded > lastVisible && (
            <IconButton label={t("jumpLatest")} icon={<Icon source={ArrowDownIcon} />} onClick={jumpToLatest} />
          )}
        </HStack>
      </HStack>
      <Notice>{readMark.failed ? t("markFailed") : undefined}</Notice>
      {rows.length > 0 ? (
        <ol
          ref={(element) => {
            areaRef.current = element;
          }}
          className="timeline"
          aria-label={title}
          tabIndex={0}
          onScroll={onScroll}
        >
          <NearViewArea area={areaRef} opensAt="end">
            {rows.map((message) => (
              <MessageRow
                key={message.id}
                message={message}
                deferred={!eager.has(message.id)}
                t={t}
                locale={locale}
                presence={messagePresence(message, room, history, view)}
                own={account !== undefined && message.actor === account.id}
                canReply={canReply}
                canMarkThrough={room.unread > 0 && message.sequence > room.readThrough}
                marking={readMark.marking}
                onReply={onReply}
                onMarkThrough={onMarkThrough}
              />
            ))}
          </NearViewArea>
        </ol>
      ) : history ? (
        <EmptyPane
          title={t("noMessages")}
          description={t(room.canSend ? "startConversationHelp" : "emptyReadOnlyHelp")}
        />
      ) : (
        <EmptyPane title={t("fetchingHistory")} description={t("historyRecovery")}>
          <ToolButton
            labeled
            label={t("retry")}
            icon={ArrowPathIcon}
            busy={view.syncing}
            onClick={() => void desktop.refresh(true)}
          />
        </EmptyPane>
      )}
      <KeptTexts
        texts={keptTextsOf(view.keptTexts, room.id)}
        canUse={canTakeKept}
        desktop={desktop}
        t={t}
        className="composer-kept"
      />
      <DraftOf desktop={desktop} roomId={room.id}>
        {(draft) => <ConversationComposer room={room} desktop={desktop} t={t} draft={draft} timeline={rows} />}
      </DraftOf>
    </article>
  );
}
