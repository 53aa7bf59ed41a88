// Opening the direct conversation with one of the person's own agents.

import { grantState } from "../model/agents";
import type { Room } from "../model/records";
import { parseRoom } from "../model/rooms";
import type { DesktopStore } from "./desktopStore";
import { sameMembership } from "./rooms";

/**
 * Opens (and, when none is listed, starts) the conversation with agent
 * connection `agentId`. Answers true when the conversation was opened.
 */
export async function openAgentDM(store: DesktopStore, agentId: string): Promise<boolean> {
  const view = store.get();
  const listed = view.dms.find((room) => room.agent === agentId && !view.denied.has(room.id));
  if (listed !== undefined) {
    store.select("dm", listed.id);
    return true;
  }
  const scope = store.scope;
  const connection = view.devices.find((item) => item.id === agentId);
  if (scope === undefined || connection === undefined || grantState(connection) !== "active") return false;

  const selection = store.selection;
  const catalog = store.catalogs.dms;
  let room: Room | undefined;
  try {
    room = parseRoom("dm", await store.call(scope, { op: "start_dm", agent_id: agentId }));
  } catch {
    return false;
  }
  if (store.scope !== scope || store.catalogs.dms !== catalog) return false;
  if (room === undefined || room.agent !== agentId || room.system || store.olderMembership(room)) return false;

  const opened = room;
  let denied = store.get().denied;
  if (denied.has(opened.id)) {
    const lifted = new Set(denied);
    lifted.delete(opened.id);
    denied = lifted;
    store.saveDenials(scope.revision, denied);
  }
  // A conversation listed under another membership is another conversation
  // for the page: nothing of it may be shown with the new one.
  const previous = store.get().dms.find((item) => item.id === opened.id);
  if (previous !== undefined && !sameMembership(previous, opened)) store.set(store.clearRoom(previous, "rejoined"));
  store.rememberMembership(opened);
  // List reads in flight knew nothing of this conversation, and the
  // runtime's cache may not know it yet either.
  store.catalogs.dms = {};
  store.addedRooms.add(opened.id);
  store.set({
    dms: [opened, ...store.get().dms.filter((item) => item.id !== opened.id)],
    denied,
  });

  if (store.selection === selection) store.select("dm", opened.id);
  return true;
}
