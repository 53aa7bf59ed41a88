import { CpuChipIcon } from "@heroicons/react/24/outline";
import type { Translate } from "../i18n";
import type { Presence } from "../model";
import { Avatar, Icon } from "../ui";

export interface IdentityProps {
  name: string;
  src?: string | null;
  /** Given for agents: their presence, shown with the agent mark. */
  presence?: Presence;
  t: Translate;
}

/** A person's or agent's picture; an agent carries the agent mark. */
export function Identity({ name, src, presence, t }: IdentityProps) {
  const presenceText = presence ? t(presence) : undefined;
  const image = presenceText ? { role: "img", "aria-label": `${name} · ${presenceText}` } : {};
  return (
    <span {...image} className="identity" data-presence={presence}>
      <Avatar name={name} src={src} size="md" />
      {presenceText && <Icon source={CpuChipIcon} title={presenceText} className="agent-mark" />}
    </span>
  );
}
