import {
  BellIcon, ChatBubbleLeftRightIcon, EyeSlashIcon, GlobeAltIcon, LockClosedIcon, RectangleStackIcon,
} from "@heroicons/react/24/outline";
import type { Room } from "../../model";
import { Icon, type IconSource } from "../../ui";

const VISIBILITY_ICONS: Readonly<Record<string, IconSource>> = {
  public: GlobeAltIcon,
  private: LockClosedIcon,
  unlisted: EyeSlashIcon,
};

function glyphOf(room: Room): IconSource {
  if (room.kind === "dm") return room.system ? BellIcon : ChatBubbleLeftRightIcon;
  return (room.visibility && VISIBILITY_ICONS[room.visibility]) || RectangleStackIcon;
}

/** The icon of a feed row: what kind of room it is and who can see it. */
export function RoomGlyph({ room }: { room: Room }) {
  return <Icon source={glyphOf(room)} />;
}
