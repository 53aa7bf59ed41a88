import { EyeSlashIcon, GlobeAltIcon, LockClosedIcon } from "@heroicons/react/24/outline";
import type { Visibility } from "../../model";
import { Icon, type IconSource } from "../../ui";

const visibilityIcons: Readonly<Record<Visibility, IconSource>> = {
  public: GlobeAltIcon,
  private: LockClosedIcon,
  unlisted: EyeSlashIcon,
};

/** The mark of a topic's audience; decoration beside the audience's word. */
export function VisibilityIcon({ visibility }: { visibility: string | undefined }) {
  const source = visibility !== undefined && Object.hasOwn(visibilityIcons, visibility)
    ? visibilityIcons[visibility as Visibility]
    : undefined;
  return source ? <Icon source={source} /> : null;
}
