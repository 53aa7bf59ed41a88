import { CpuChipIcon, ExclamationTriangleIcon } from "@heroicons/react/24/outline";
import type { MouseEvent } from "react";
import type { Translate } from "../../i18n";
import type { DesktopStore, ViewState } from "../../store";
import { Icon } from "../../ui";
import { ProviderLogo, modelNeedsRefresh, modelNeedsSetup, providerVendor, useModelReport } from "../localModel";

export interface ModelSummaryCellProps {
  desktop: DesktopStore;
  view: ViewState;
  t: Translate;
  onOpen: () => void;
}

type Tone = "neutral" | "attention" | "success";

/** The fourth summary cell: the model in effect and how its last request went. */
export function ModelSummaryCell({ desktop, view, t, onOpen }: ModelSummaryCellProps) {
  useModelReport(desktop, view);
  const { report, notice } = view.localModel;
  const provider = report?.provider ?? null;
  const model = provider?.model ?? undefined;
  const vendor = providerVendor(model, provider?.base_url);
  const setup = modelNeedsSetup(report);
  const refresh = report !== undefined && modelNeedsRefresh(notice);

  let tone: Tone = "neutral";
  if (report) {
    if (refresh || setup) tone = "attention";
    else if (report.status === "connected") tone = "success";
    else if (report.status !== "unverified") tone = "attention";
  }

  let second: string;
  if (!report) second = notice !== undefined ? t(notice) : t("localModelLoading");
  else second = refresh ? t("localModelRefreshNeeded") : t.family("localModelStatus_", report.status);

  const open = (event: MouseEvent<HTMLButtonElement>) => {
    event.currentTarget.focus({ preventScroll: true });
    onOpen();
  };

  return (
    <button
      type="button"
      className="overview-summary-cell"
      data-cell="model"
      data-attention={setup || undefined}
      onClick={open}
    >
      <span className="overview-summary-head">
        <span className="overview-summary-label">{t("localModel")}</span>
        <span className="overview-summary-dot" data-tone={tone} />
      </span>
      <span className="overview-summary-main">
        {vendor ? (
          <ProviderLogo vendor={vendor} size={28} className="overview-model-logo" />
        ) : (
          <span className="overview-model-logo overview-model-placeholder">
            <Icon source={setup ? ExclamationTriangleIcon : CpuChipIcon} />
          </span>
        )}
        <span className="overview-model-text">
          <span className="overview-summary-value overview-summary-model" title={model || undefined}>
            {report ? model || t("localModelNotSet") : "—"}
          </span>
          <span className="overview-summary-sub">{second}</span>
        </span>
      </span>
    </button>
  );
}
