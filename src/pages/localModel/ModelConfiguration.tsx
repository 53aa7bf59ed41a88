// The model dialog's content: the model in effect, where its provider
// setting comes from and how its last request went, with the form to change it.

import { useEffect, useState } from "react";
import { Notice } from "../../components";
import { format, type Translate } from "../../i18n";
import { Button, HStack, Text, VStack } from "../../ui";
import { ModelForm } from "./ModelForm";
import { useRevealed } from "./useRevealed";
import { isListNotice, modelNeedsRefresh } from "./modelRules";
import type { DesktopStore, ModelRequest, ViewState } from "../../store";
import { ProviderLogo } from "./ProviderLogo";
import { providerVendor } from "./providerVendor";

export interface ModelConfigurationProps {
  desktop: DesktopStore;
  view: ViewState;
  t: Translate;
}

/** Reads the model report when there is none: at first showing and whenever it goes. */
export function useModelReport(desktop: DesktopStore, view: ViewState) {
  const missing = view.localModel.report === undefined;
  useEffect(() => {
    if (missing) void desktop.localModel({ op: "local_model" });
  }, [desktop, missing]);
}

export function ModelConfiguration({ desktop, view, t }: ModelConfigurationProps) {
  useModelReport(desktop, view);
  const { report, pending, notice } = view.localModel;
  const provider = report?.provider ?? null;
  const shownProvider = provider ?? report?.manual ?? null;
  const vendor = provider ? providerVendor(provider.model, provider.base_url) : undefined;

  // The outcome of an operation shows beside the buttons that started it,
  // where the person is looking, rather than at the top of a dialog they
  // may have scrolled: a save's under the form's buttons, a test's or a
  // status read's under theirs. Before the person starts one in this
  // showing, a notice (such as that of the first read) stands at the top.
  const [started, setStarted] = useState<ModelRequest["op"] | undefined>(undefined);
  const run = (request: ModelRequest) => {
    setStarted(request.op);
    return desktop.localModel(request);
  };
  const shownNotice = notice !== undefined && !isListNotice(notice) ? t(notice) : undefined;
  const saveOutcome = started === "save_local_model" ? shownNotice : undefined;
  let actionOutcome: string | undefined;
  if (started === "local_model" || started === "check_local_model") actionOutcome = shownNotice;
  if (actionOutcome === undefined && started === "check_local_model" && pending === undefined && report) {
    actionOutcome = format(t, "localModelCheckResult", { status: t.family("localModelStatus_", report.status) });
  }
  const actionOutcomeLine = useRevealed<HTMLParagraphElement>(actionOutcome);

  return (
    <VStack as="section" className="model-configuration" gap={4} padding={0}>
      <Text as="p" color="secondary">
        {t("localModelIntro")}
      </Text>
      {report ? (
        <dl className="device-facts">
          <dt>{t("localModelEffective")}</dt>
          <dd className="model-effective">
            {vendor && <ProviderLogo vendor={vendor} size={18} />}
            <span>{provider?.model || t("localModelNotSet")}</span>
          </dd>
          <dt>{t("localModelSource")}</dt>
          <dd>{shownProvider ? t.family("localModelSource_", shownProvider.source) : t("localModelNotSet")}</dd>
          {shownProvider && (
            <>
              <dt>{t("localModelProvider")}</dt>
              <dd>{t.family("localModelFormat_", shownProvider.format)}</dd>
              <dt>{t("localModelBaseUrl")}</dt>
              <dd>{shownProvider.base_url}</dd>
            </>
          )}
          <dt>{t("localModelStatus")}</dt>
          {/* A description list holds only terms and descriptions: the live status stands inside its description. */}
          <dd>
            <span role="status">
              {pending === "check_local_model" ? t("localModelChecking") : t.family("localModelStatus_", report.status)}
            </span>
          </dd>
        </dl>
      ) : (
        notice === undefined && <Notice>{t("localModelLoading")}</Notice>
      )}
      {started === undefined && <Notice>{shownNotice}</Notice>}
      {report && <ModelForm desktop={desktop} view={view} report={report} t={t} save={run} saveOutcome={saveOutcome} />}
      {(report || notice !== undefined) && (
        <HStack gap={2} wrap>
          {report && (
            <Button
              label={t("localModelTest")}
              isDisabled={pending !== undefined || modelNeedsRefresh(notice)}
              isLoading={pending === "check_local_model"}
              onClick={() => void run({ op: "check_local_model" })}
            />
          )}
          <Button
            variant="ghost"
            label={t("localModelRefresh")}
            isDisabled={pending !== undefined}
            isLoading={pending === "local_model"}
            onClick={() => void run({ op: "local_model" })}
          />
        </HStack>
      )}
      {actionOutcome !== undefined && (
        <Text as="p" ref={actionOutcomeLine} role={shownNotice === undefined ? undefined : "status"} className="notice" color="secondary">
          {actionOutcome}
        </Text>
      )}
      <Text as="p" color="secondary" size="sm">
        {t("localModelTestHint")}
      </Text>
    </VStack>
  );
}
