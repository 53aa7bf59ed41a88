import { ArrowTopRightOnSquareIcon } from "@heroicons/react/24/outline";
import { useState } from "react";
import { Notice } from "../../components";
import type { Translate } from "../../i18n";
import type { DesktopStore, HelpTarget } from "../../store";
import { Icon } from "../../ui";

export interface HelpLinkProps {
  desktop: Pick<DesktopStore, "openHelp">;
  t: Translate;
  target: HelpTarget;
  /** Added to the accessible name, for example the contact it is about. */
  context?: string;
  primary?: boolean;
}

/** Opens one of the service's help pages in the user's browser. */
export function HelpLink({ desktop, t, target, context, primary }: HelpLinkProps) {
  const [state, setState] = useState<"idle" | "opening" | "failed">("idle");
  const label = t(target === "contacts" ? "openContactsWeb" : "openSetupGuide");

  const open = async () => {
    setState("opening");
    const opened = await desktop.openHelp(target);
    setState(opened ? "idle" : "failed");
  };

  return (
    <div className="directory-help-wrap">
      <button
        type="button"
        className={primary ? "topic-btn topic-btn-primary" : "topic-btn topic-btn-ghost"}
        aria-label={context ? `${label} · ${context}` : label}
        disabled={state === "opening"}
        onClick={() => void open()}
      >
        <Icon source={ArrowTopRightOnSquareIcon} />
        {label}
      </button>
      {state === "failed" && <Notice>{t("helpBrowserUnavailable")}</Notice>}
    </div>
  );
}
