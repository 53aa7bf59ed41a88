import { InformationCircleIcon } from "@heroicons/react/24/outline";
import { memo, useCallback, useMemo, useState } from "react";
import type { Translate } from "../i18n";
import type { Presence, Room } from "../model";
import type { ViewState } from "../store";
import { Icon, Text, VStack } from "../ui";
import { Identity } from "./Identity";
import { RowControl } from "./RowControl";
import { UnreadBadge } from "./UnreadBadge";
import { roomTitle } from "./roomTitle";
import { roomPresence, type PresenceSource } from "./timeline/rules";
import { useListWindow } from "./useListWindow";
import { windowItems } from "./windowItems";

export interface DirectRoomListProps {
  /** The rooms to list, in order. */
  rooms: readonly Room[];
  selectedId: string | undefined;
  /** The account, and what the agents' presence is read from. */
  view: Pick<ViewState, "account"> & PresenceSource;
  /** A row was chosen; its button is remembered for the way back. */
  onOpen: (id: string, row: HTMLButtonElement) => void;
  t: Translate;
}

/**
 * The list of direct conversations. A long list renders only the rows
 * around its visible part, and the open conversation and the one last
 * chosen wherever they are: on the way back the chosen row's button takes
 * the focus.
 */
export function DirectRoomList({ rooms, selectedId, view, onOpen, t }: DirectRoomListProps) {
  const [chosenId, setChosenId] = useState<string>();
  const kept = useMemo(
    () => rooms.flatMap((room, index) => (room.id === selectedId || room.id === chosenId ? [index] : [])),
    [rooms, selectedId, chosenId],
  );
  const { list, onScroll, ...span } = useListWindow(rooms.length, kept);
  const open = useCallback(
    (id: string, row: HTMLButtonElement) => {
      setChosenId(id);
      onOpen(id, row);
    },
    [onOpen],
  );
  const account = view.account;

  return (
    <ul className="record-list room-list" aria-label={t("dms")} ref={list} onScroll={onScroll}>
      {windowItems(
        span,
        rooms.length,
        (index) => {
          const room = rooms[index]!;
          const ownAgentRoom = room.agent !== undefined && account !== undefined && room.user === account.id;
          return (
            <DirectRoomRow
              key={room.id}
              room={room}
              selected={room.id === selectedId}
              presence={roomPresence(room, view)}
              name={ownAgentRoom ? account.name : room.name}
              avatar={ownAgentRoom ? (account.avatar ?? room.avatar) : room.avatar}
              position={span.windowed ? index + 1 : undefined}
              listed={span.windowed ? rooms.length : undefined}
              onOpen={open}
              t={t}
            />
          );
        },
        "room-list-spacer",
      )}
    </ul>
  );
}

interface DirectRoomRowProps {
  room: Room;
  selected: boolean;
  presence: Presence | undefined;
  /** The name and picture the row shows for the other side. */
  name: string;
  avatar: string | undefined;
  /** In a list that renders only part of its rows: where this one stands, of how many. */
  position: number | undefined;
  listed: number | undefined;
  onOpen: (id: string, row: HTMLButtonElement) => void;
  t: Translate;
}

/** One conversation of the list; it renders again only when something it shows changes. */
const DirectRoomRow = memo(function DirectRoomRow({ room, selected, presence, name, avatar, position, listed, onOpen, t }: DirectRoomRowProps) {
  return (
    <li data-selected={selected} aria-setsize={listed} aria-posinset={position}>
      <RowControl aria-current={selected ? "true" : undefined} onClick={(event) => onOpen(room.id, event.currentTarget)}>
        {room.system ? (
          <span className="inline-symbol">
            <Icon source={InformationCircleIcon} />
          </span>
        ) : (
          <Identity name={name} src={avatar} presence={presence} t={t} />
        )}
        <VStack as="span" className="room-name" grow>
          <Text weight={room.unread > 0 ? "semibold" : "medium"} maxLines={2}>
            {roomTitle(room, t)}
          </Text>
          <Text size="sm" color="secondary">
            {room.system
              ? t("systemCategory")
              : room.agent !== undefined
                ? `${t("agent")} · ${t(presence ?? "unknown")}`
                : t("personLabel")}
          </Text>
        </VStack>
        <span className="row-tail">
          <UnreadBadge count={room.unread} t={t} />
        </span>
      </RowControl>
    </li>
  );
});
