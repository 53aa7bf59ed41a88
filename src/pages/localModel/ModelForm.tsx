// Entering a provider by hand: format, base URL and key, listing its
// models, choosing one, then saving; or choosing the automatic set-up.

import { useEffect, useReducer, useRef } from "react";
import type { Translate, TextKey } from "../../i18n";
import type { ModelReport } from "../../model";
import { Button, Form, HStack, Selector, Text, TextInput, VStack, type SelectorEntry } from "../../ui";
import {
  initialModelForm, isListNotice, isSavedProvider, listConnection, modelFormReducer, modelNeedsRefresh,
  modelSaveSettings, type FormFormat, type ModelFormState,
} from "./modelRules";
import type { DesktopStore, ModelRequest, ViewState } from "../../store";
import { ProviderLogo } from "./ProviderLogo";
import { providerVendor } from "./providerVendor";
import { useRevealed } from "./useRevealed";

const FORMATS: readonly FormFormat[] = ["openai", "anthropic", "automatic"];
/** A catalog larger than this offers a search field. */
const SEARCH_THRESHOLD = 10;

export interface ModelFormProps {
  desktop: DesktopStore;
  view: ViewState;
  report: ModelReport;
  t: Translate;
  /** Saves the settings through the dialog, which shows the outcome. */
  save: (request: ModelRequest) => Promise<boolean>;
  /** The outcome of the last save, shown under the form's buttons. */
  saveOutcome?: string;
}

function listStatus(form: ModelFormState, notice: TextKey | undefined, t: Translate): string {
  if (form.request !== undefined) return t(form.hasListed ? "localModelListRefreshing" : "localModelListLoading");
  if (form.failed) return t(isListNotice(notice) ? notice : "localModelListFailed");
  if (form.catalog) return t(form.catalog.length > 0 ? "localModelListReady" : "localModelListEmpty");
  return t("localModelListHint");
}

export function ModelForm({ desktop, view, report, t, save, saveOutcome }: ModelFormProps) {
  const [form, dispatch] = useReducer(modelFormReducer, report, initialModelForm);
  const saveOutcomeLine = useRevealed<HTMLParagraphElement>(saveOutcome);
  const requests = useRef(0);
  const shown = useRef(true);
  // The key field keeps its own text: given the key as its value, it would
  // carry it in its `value` attribute, in the page's markup. The form's
  // state follows every change; when the state empties the key (another
  // format, a save), the field is emptied to match.
  const keyField = useRef<HTMLInputElement>(null);
  useEffect(() => {
    const input = keyField.current;
    if (form.key === "" && input !== null && input.value !== "") input.value = "";
  }, [form.key]);
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);

  const { pending, notice } = view.localModel;
  const occupied = pending !== undefined;
  const listing = pending === "list_local_models";
  const blocked = occupied && !listing;
  const stale = modelNeedsRefresh(notice);
  const manual = form.format !== "automatic";
  const saved = isSavedProvider(form, report);
  const connection = listConnection(form, report);
  const settings = modelSaveSettings(form, report);

  const formatOptions: SelectorEntry[] = [
    { value: "openai", label: t("localModelFormat_openai") },
    { value: "anthropic", label: t("localModelFormat_anthropic") },
    { type: "divider" },
    { value: "automatic", label: t("localModelFormat_automatic") },
  ];
  const chooseFormat = (value: string | null) => {
    const format = FORMATS.find((candidate) => candidate === value);
    if (format !== undefined && format !== form.format) dispatch({ type: "edit", values: { format, key: "" } });
  };

  const list = () => {
    if (occupied || stale || connection === undefined) return;
    requests.current += 1;
    const request = requests.current;
    dispatch({ type: "list", request });
    void desktop.listModels(connection).then((models) => {
      if (shown.current) dispatch({ type: "listed", request, models });
    });
  };

  const submit = () => {
    if (occupied || stale || settings === undefined) return;
    void save({ op: "save_local_model", settings }).then((ok) => {
      if (!ok || !shown.current) return;
      const current = desktop.get().localModel.report;
      if (current) dispatch({ type: "reset", report: current });
    });
  };

  const catalog = form.catalog ?? [];
  const modelOptions: SelectorEntry[] = catalog.map((option) => {
    const vendor = providerVendor(option.id, form.baseUrl);
    return {
      value: option.id,
      label: option.name === option.id ? option.id : `${option.name} · ${option.id}`,
      icon: vendor ? <ProviderLogo vendor={vendor} size={16} /> : undefined,
    };
  });

  return (
    <Form className="model-configuration-form" onSubmit={submit}>
      <VStack className="directory-section" gap={3}>
        <Selector
          label={t("localModelSelection")}
          width="100%"
          options={formatOptions}
          value={form.format}
          onChange={chooseFormat}
          isDisabled={blocked}
        />
        {manual ? (
          <>
            <TextInput
              label={t("localModelBaseUrl")}
              type="url"
              autoComplete="off"
              hasSpellCheck={false}
              isRequired
              isDisabled={blocked}
              value={form.baseUrl}
              onChange={(baseUrl) => dispatch({ type: "edit", values: { baseUrl } })}
            />
            <TextInput
              ref={keyField}
              label={t("localModelKey")}
              type="password"
              autoComplete="off"
              hasSpellCheck={false}
              isRequired={!saved}
              isDisabled={blocked}
              onChange={(key) => dispatch({ type: "edit", values: { key } })}
              description={t(saved ? "localModelKeepKey" : "localModelNewKey")}
            />
            <HStack>
              <Button
                label={t(form.hasListed ? "localModelListRefresh" : "localModelListGet")}
                isDisabled={occupied || stale || connection === undefined}
                isLoading={listing}
                onClick={list}
              />
            </HStack>
            <Text as="p" role="status" color="secondary" size="sm">
              {listStatus(form, notice, t)}
            </Text>
            <Selector
              label={t("localModelDefault")}
              width="100%"
              options={modelOptions}
              value={form.model ?? null}
              onChange={(model) => dispatch({ type: "select", model })}
              hasClear
              clearLabel={t("clear")}
              hasSearch={catalog.length > SEARCH_THRESHOLD}
              searchPlaceholder={t("localModelSearch")}
              emptyText={t("localModelListEmpty")}
              emptySearchText={t("localModelNoMatches")}
              placeholder={t("localModelChoose")}
              isRequired
              isDisabled={occupied || catalog.length === 0}
              isLoading={listing}
            />
          </>
        ) : (
          <>
            <Text as="p" color="secondary" size="sm">
              {t("localModelAutomaticHint")}
            </Text>
            <Text as="p" color="secondary" size="sm">
              {t("localModelFallbackFile")} <code>{report.env_file}</code>
            </Text>
            {report.manual !== null && (
              <Text as="p" color="secondary" size="sm">
                {t("localModelRemoveManual")}
              </Text>
            )}
          </>
        )}
        <HStack gap={2} wrap>
          <Button
            variant="primary"
            label={t("localModelApply")}
            isDisabled={occupied || stale || settings === undefined}
            isLoading={pending === "save_local_model"}
            onClick={submit}
          />
          {manual && (
            <Button
              variant="ghost"
              label={t("localModelUseAutomatic")}
              isDisabled={blocked}
              onClick={() => dispatch({ type: "edit", values: { format: "automatic", key: "" } })}
            />
          )}
        </HStack>
        {/* Its line stays while empty, so the buttons below keep their place when it fills. */}
        <Text as="p" ref={saveOutcomeLine} role="status" className="model-save-outcome" color="secondary">
          {saveOutcome}
        </Text>
      </VStack>
    </Form>
  );
}
