// Page and selection changes.

import type { RoomKind } from "../model";
import type { DesktopStore } from "./desktopStore";
import type { PageName } from "./viewState";

export function navigate(store: DesktopStore, page: PageName): void {
  void store, page;
}

export function select(store: DesktopStore, kind: RoomKind, id: string | undefined): void {
  void store, kind, id;
}

export function selectDevice(store: DesktopStore, id: string | undefined): void {
  void store, id;
}
