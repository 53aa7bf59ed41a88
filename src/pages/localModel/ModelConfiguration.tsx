// The model dialog's content: the model in effect, where its provider
// setting comes from and how its last request went, with the form to change it.

import { useEffect } from "react";
import { Notice } from "../../components";
import type { Translate } from "../../i18n";
import { Button, HStack, Text, VStack } from "../../ui";
import { ModelForm } from "./ModelForm";
import { isListNotice, modelNeedsRefresh } from "./modelRules";
import type { DesktopStore, ViewState } from "../../store";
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
      {notice !== undefined && !isListNotice(notice) && <Notice>{t(notice)}</Notice>}
      {report && <ModelForm desktop={desktop} view={view} report={report} t={t} />}
      {(report || notice !== undefined) && (
        <HStack gap={2} wrap>
          {report && (
            <Button
              label={t("localModelTest")}
              isDisabled={pending !== undefined || modelNeedsRefresh(notice)}
              isLoading={pending === "check_local_model"}
              onClick={() => void desktop.localModel({ op: "check_local_model" })}
            />
          )}
          <Button
            variant="ghost"
            label={t("localModelRefresh")}
            isDisabled={pending !== undefined}
            isLoading={pending === "local_model"}
            onClick={() => void desktop.localModel({ op: "local_model" })}
          />
        </HStack>
      )}
      <Text as="p" color="secondary" size="sm">
        {t("localModelTestHint")}
      </Text>
    </VStack>
  );
}
