import { EyeSlashIcon, GlobeAltIcon, LockClosedIcon } from "@heroicons/react/24/outline";
import type { Translate } from "../i18n";
import type { TextKey } from "../i18n";
import { Icon } from "../ui";

export interface VisibilitySymbolProps {
  /** "public", "private" or "unlisted"; empty shows nothing. */
  value?: string | null;
  t: Translate;
}

/** Who can see a topic, as a symbol with its word as name. */
export function VisibilitySymbol({ value, t }: VisibilitySymbolProps) {
  if (!value) return null;
  const source = value === "public" ? GlobeAltIcon : value === "private" ? LockClosedIcon : EyeSlashIcon;
  return (
    <span className="inline-symbol" role="img" aria-label={t(value as TextKey)}>
      <Icon source={source} />
    </span>
  );
}
