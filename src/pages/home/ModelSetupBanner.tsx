import { ExclamationTriangleIcon } from "@heroicons/react/24/outline";
import type { MouseEvent } from "react";
import type { Translate } from "../../i18n";
import { modelNeedsSetup } from "../localModel";
import type { ViewState } from "../../store";
import { Button, Icon } from "../../ui";

export interface ModelSetupBannerProps {
  view: ViewState;
  t: Translate;
  onOpen: () => void;
}

/** Asks for a model while none is set up; never before a report was read. */
export function ModelSetupBanner({ view, t, onOpen }: ModelSetupBannerProps) {
  if (!modelNeedsSetup(view.localModel.report)) return null;
  const open = (event: MouseEvent<HTMLButtonElement>) => {
    // The dialog gives the focus back here when it closes.
    event.currentTarget.focus({ preventScroll: true });
    onOpen();
  };
  return (
    <section className="overview-model-setup" role="status">
      <Icon source={ExclamationTriangleIcon} size={20} />
      <span className="overview-model-setup-copy">
        <strong>{t("modelSetupTitle")}</strong>
        <span>{t("modelSetupBody")}</span>
      </span>
      <Button variant="primary" label={t("modelSetupAction")} onClick={open} />
    </section>
  );
}
