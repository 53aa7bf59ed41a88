// The local language-model setting of the home page: one operation at a
// time (`localModel.pending`); a failure keeps the last report on screen with
// a notice, and only a gone error removes it.

import { isGoneError, normalizeError } from "../desktop/errors";
import type { ManualProvider } from "../desktop/requests";
import type { TextKey } from "../i18n";
import type { ErrorReply } from "../model/errors";
import { parseModelCatalog, parseModelReport, type ModelOption, type ModelReport } from "../model";
import type { DesktopStore, ModelRequest } from "./desktopStore";
import type { LocalModelOp, LocalModelState } from "./viewState";

function modelState(report: ModelReport | undefined, pending?: LocalModelOp, notice?: TextKey): LocalModelState {
  return {
    ...(report === undefined ? {} : { report }),
    ...(pending === undefined ? {} : { pending }),
    ...(notice === undefined ? {} : { notice }),
  };
}

function modelNotice(op: ModelRequest["op"], error: ErrorReply): TextKey {
  switch (op) {
    case "local_model":
      return "localModelLoadFailed";
    case "check_local_model":
      return error.code === "model_settings_changed" ? "localModelCheckChanged" : "localModelCheckFailed";
    case "save_local_model":
      return error.status === 400 || error.status === 422 ? "localModelSaveInvalid" : "localModelSaveUnconfirmed";
  }
}

const LIST_NOTICES: Readonly<Record<string, TextKey>> = {
  model_catalog_key_required: "localModelListKeyRequired",
  invalid_model_connection: "localModelListConnectionInvalid",
  model_catalog_rejected: "localModelListRejected",
  model_catalog_unsupported: "localModelListUnsupported",
  model_catalog_malformed: "localModelListInvalid",
  invalid_response: "localModelListInvalid",
  model_catalog_limit: "localModelListLimit",
  model_catalog_timeout: "localModelListTimeout",
};

function listNotice(error: ErrorReply): TextKey {
  return Object.hasOwn(LIST_NOTICES, error.code) ? LIST_NOTICES[error.code]! : "localModelListFailed";
}

export async function localModel(store: DesktopStore, request: ModelRequest): Promise<boolean> {
  const scope = store.scope;
  const shown = store.view.localModel;
  if (scope === undefined || store.view.page !== "home" || shown.pending !== undefined) return false;
  store.set({ localModel: modelState(shown.report, request.op) });
  try {
    const answer = await store.call(scope, request);
    if (store.scope !== scope) return false;
    const report = parseModelReport(answer);
    store.set({ localModel: modelState(report, undefined, request.op === "save_local_model" ? "localModelSaved" : undefined) });
    return true;
  } catch (failure) {
    if (store.scope !== scope) return false;
    const error = normalizeError(failure);
    const report = isGoneError(error) ? undefined : store.view.localModel.report;
    store.set({ localModel: modelState(report, undefined, modelNotice(request.op, error)) });
    return false;
  }
}

export async function listModels(store: DesktopStore, connection: ManualProvider): Promise<ModelOption[] | undefined> {
  const scope = store.scope;
  const shown = store.view.localModel;
  if (scope === undefined || store.view.page !== "home" || shown.pending !== undefined) return undefined;
  // A notice of an earlier list request is replaced; any other notice stays.
  const kept = shown.notice?.startsWith("localModelList") === true ? undefined : shown.notice;
  store.set({ localModel: modelState(shown.report, "list_local_models", kept) });
  try {
    const answer = await store.call(scope, { op: "list_local_models", connection });
    if (store.scope !== scope) return undefined;
    const models = parseModelCatalog(answer);
    store.set({ localModel: modelState(store.view.localModel.report, undefined, kept) });
    return models;
  } catch (failure) {
    if (store.scope !== scope) return undefined;
    store.set({ localModel: modelState(store.view.localModel.report, undefined, listNotice(normalizeError(failure))) });
    return undefined;
  }
}
