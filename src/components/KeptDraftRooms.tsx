import { PencilSquareIcon } from "@heroicons/react/24/outline";
import type { Translate } from "../i18n";
import type { Room } from "../model";
import { Icon } from "../ui";
import { roomTitle } from "./roomTitle";

export interface KeptDraftRoomsProps {
  /** The rooms of the list beside this block that are gone while the page keeps a draft typed in them. */
  rooms: readonly Room[];
  selectedId: string | undefined;
  /** A room was opened; its button is remembered for the way back. */
  onOpen: (id: string, button: HTMLButtonElement) => void;
  t: Translate;
}

/**
 * The rooms that are gone while a draft typed in them is kept, in a small
 * block of their own beside the room list: the person finds the text where
 * they look for the room. Opening one shows its pane with the text, to copy
 * or to discard; the row goes with the draft, or when the room comes back.
 */
export function KeptDraftRooms({ rooms, selectedId, onOpen, t }: KeptDraftRoomsProps) {
  if (rooms.length === 0) return null;
  return (
    <section className="kept-rooms" aria-label={t("keptDrafts")}>
      <h3 className="kept-rooms-title">{t("keptDrafts")}</h3>
      <ul className="kept-rooms-list">
        {rooms.map((room) => (
          <li key={room.id}>
            <button
              type="button"
              className="kept-room"
              aria-current={room.id === selectedId ? "true" : undefined}
              onClick={(event) => onOpen(room.id, event.currentTarget)}
            >
              <Icon source={PencilSquareIcon} className="kept-room-icon" />
              <span className="kept-room-text">
                <span className="kept-room-name">{roomTitle(room, t)}</span>
                <span className="kept-room-state">{t("goneDraftKept")}</span>
              </span>
            </button>
          </li>
        ))}
      </ul>
    </section>
  );
}
