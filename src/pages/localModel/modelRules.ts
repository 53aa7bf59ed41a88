// The rules of the model form: what it starts from, which connection a
// listing uses, what a save sends, and how its state changes. The provider
// key lives only in this state and in the one request that needs it.

import { trimText, type ModelOption, type ModelReport, type ProviderFormat } from "../../model";
import type { ManualProvider, ModelUpdate } from "../../store";

export type FormFormat = ProviderFormat | "automatic";

export interface ModelFormState {
  readonly format: FormFormat;
  readonly baseUrl: string;
  /** As typed; never filled from the report. */
  readonly key: string;
  readonly catalog?: readonly ModelOption[];
  readonly model?: string;
  /** Number of the list request in flight. */
  readonly request?: number;
  readonly hasListed: boolean;
  readonly failed: boolean;
}

/** Notices that must be cleared by a successful status read before anything else is tried. */
const REFRESH_NOTICES: ReadonlySet<string> = new Set([
  "localModelLoadFailed",
  "localModelSaveUnconfirmed",
  "localModelCheckChanged",
]);

export function modelNeedsRefresh(notice: string | undefined | null): boolean {
  return typeof notice === "string" && REFRESH_NOTICES.has(notice);
}

/** Notices of a model listing, shown in the form's status line. */
export function isListNotice<K extends string>(notice: K | undefined | null): notice is K {
  return typeof notice === "string" && notice.startsWith("localModelList");
}

export function modelNeedsSetup(report: ModelReport | undefined | null): boolean {
  if (!report) return false;
  const model = report.provider?.model;
  return (
    report.provider === null ||
    model === null ||
    model === undefined ||
    model === "" ||
    report.status === "missing" ||
    report.status === "model_missing"
  );
}

export function trimBaseUrl(text: string): string {
  return trimText(text).replace(/\/+$/, "");
}

export function initialModelForm(report: ModelReport): ModelFormState {
  const manual = report.manual;
  return {
    format: manual?.format ?? "openai",
    baseUrl: manual?.base_url ?? "",
    key: "",
    hasListed: false,
    failed: false,
  };
}

/** The form names the provider that is saved by hand: same format, same trimmed URL. */
export function isSavedProvider(form: ModelFormState, report: ModelReport): boolean {
  const manual = report.manual;
  return (
    manual !== null &&
    manual.format === form.format &&
    trimBaseUrl(manual.base_url) === trimBaseUrl(form.baseUrl)
  );
}

export function listConnection(form: ModelFormState, report: ModelReport): ManualProvider | undefined {
  if (form.format === "automatic") return undefined;
  const baseUrl = trimBaseUrl(form.baseUrl);
  if (baseUrl === "") return undefined;
  if (form.key === "") {
    // A blank key only asks the runtime to reuse the saved key of exactly this provider.
    return isSavedProvider(form, report) ? { format: form.format, base_url: baseUrl } : undefined;
  }
  return { format: form.format, base_url: baseUrl, key: form.key };
}

export function modelSaveSettings(form: ModelFormState, report: ModelReport): ModelUpdate | undefined {
  if (form.format === "automatic") {
    return report.manual !== null || report.default_model !== null ? { model: null, manual: null } : undefined;
  }
  const connection = listConnection(form, report);
  if (
    connection === undefined ||
    form.request !== undefined ||
    form.model === undefined ||
    !form.catalog?.some((option) => option.id === form.model)
  ) {
    return undefined;
  }
  return { model: form.model, manual: connection };
}

export type ModelFormAction =
  | { type: "edit"; values: Partial<Pick<ModelFormState, "format" | "baseUrl" | "key">> }
  | { type: "list"; request: number }
  | { type: "listed"; request: number; models: readonly ModelOption[] | undefined }
  | { type: "select"; model: string | null }
  | { type: "reset"; report: ModelReport };

function cleared(state: ModelFormState): ModelFormState {
  const { catalog: _catalog, model: _model, request: _request, ...rest } = state;
  return { ...rest, hasListed: false, failed: false };
}

export function modelFormReducer(state: ModelFormState, action: ModelFormAction): ModelFormState {
  switch (action.type) {
    case "edit":
      return { ...cleared(state), ...action.values };
    case "list":
      return { ...state, request: action.request, failed: false };
    case "listed": {
      if (state.request !== action.request) return state;
      const { request: _request, catalog: _catalog, model, ...rest } = state;
      const models = action.models;
      if (models === undefined) return { ...rest, failed: true };
      const keep = model !== undefined && models.some((option) => option.id === model);
      return { ...rest, catalog: models, hasListed: true, failed: false, ...(keep ? { model } : {}) };
    }
    case "select": {
      if (state.request !== undefined) return state;
      if (action.model === null) {
        const { model: _model, ...rest } = state;
        return rest;
      }
      const id = action.model;
      return state.catalog?.some((option) => option.id === id) ? { ...state, model: id } : state;
    }
    case "reset":
      return initialModelForm(action.report);
  }
}
