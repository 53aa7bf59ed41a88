import type { Translate } from "../i18n";
import type { Room } from "../model";

/** A room's title: the system room's is translated, the others are names. */
export function roomTitle(room: Pick<Room, "system" | "name">, t: Translate): string {
  return room.system ? t("system") : room.name;
}
