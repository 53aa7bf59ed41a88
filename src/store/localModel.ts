// The local language-model setting of the home page: one operation at a time.

import type { ManualProvider } from "../desktop/requests";
import type { ModelOption } from "../model";
import type { DesktopStore, ModelRequest } from "./desktopStore";

export async function localModel(store: DesktopStore, request: ModelRequest): Promise<boolean> {
  void store, request;
  return false;
}

export async function listModels(store: DesktopStore, connection: ManualProvider): Promise<ModelOption[] | undefined> {
  void store, connection;
  return undefined;
}
