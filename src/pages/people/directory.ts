// What the contacts and devices pages derive from the view state: display
// names, which revoked records stay out of the default list, the rows of the
// contacts list and the device groups of the devices list.

import { grantState, trimText } from "../../model";
import type { Account, AgentConnection, AgentSettings, Contact, Presence, Room, SettingsOverview } from "../../model";

/** The view-state fields these pages read. */
export interface DirectoryView {
  readonly contacts: readonly Contact[];
  readonly devices: readonly AgentConnection[];
  readonly dms: readonly Room[];
  readonly denied: ReadonlySet<string>;
  readonly loaded: { readonly contacts?: boolean; readonly devices?: boolean; readonly dms?: boolean };
  readonly account?: Account;
  readonly settings?: SettingsOverview;
  readonly hidden: ReadonlySet<string>;
  readonly unconfirmedRemovals: ReadonlySet<string>;
  readonly selected: { readonly device?: string };
  readonly syncing: boolean;
}

/** The agent's name as its local settings call it, else the roster's. */
export function agentDisplayName(
  connection: Pick<AgentConnection, "id" | "name">,
  settings: SettingsOverview | undefined,
): string {
  const own: AgentSettings | undefined = settings?.items.get(connection.id);
  return own?.name ?? connection.name;
}

/**
 * A revoked record the person chose not to see: hidden by its own flag, in
 * this session, or in another installation (the settings' hidden list).
 * A connection that still holds access is never hidden.
 */
export function isHiddenRecord(
  connection: Pick<AgentConnection, "id" | "revoked" | "hidden">,
  view: Pick<DirectoryView, "hidden" | "settings">,
): boolean {
  if (!connection.revoked) return false;
  return connection.hidden || view.hidden.has(connection.id) || (view.settings?.hidden.includes(connection.id) ?? false);
}

export type ContactFilter = "all" | "people" | "myAgents";

/** The search text as compared: trimmed and lower-cased in the locale. */
export function searchTerm(text: string, locale: string): string {
  return trimText(text).toLocaleLowerCase(locale);
}

export function nameMatches(name: string, term: string, locale: string): boolean {
  return term === "" || name.toLocaleLowerCase(locale).includes(term);
}

export interface AgentRow {
  readonly connection: AgentConnection;
  readonly name: string;
}

export interface ContactRows {
  readonly people: readonly Contact[];
  readonly agents: readonly AgentRow[];
  /** Some wanted list has not been read in this session yet. */
  readonly partial: boolean;
}

/** The rows of the contacts list under a filter and a search. */
export function contactRows(
  view: DirectoryView,
  filter: ContactFilter,
  text: string,
  locale: string,
  now: number = Date.now(),
): ContactRows {
  const term = searchTerm(text, locale);
  const people =
    filter === "myAgents" ? [] : view.contacts.filter((contact) => nameMatches(contact.name, term, locale));
  const agents: AgentRow[] = [];
  if (filter !== "people" && view.account !== undefined) {
    for (const connection of view.devices) {
      if (grantState(connection, now) !== "active") continue;
      const name = agentDisplayName(connection, view.settings);
      if (nameMatches(name, term, locale)) agents.push({ connection, name });
    }
  }
  const partial =
    (filter !== "myAgents" && view.loaded.contacts !== true) || (filter !== "people" && view.loaded.devices !== true);
  return { people, agents, partial };
}

/** The listed, not denied direct conversation with a person. */
export function contactConversation(contact: Pick<Contact, "id">, view: Pick<DirectoryView, "dms" | "denied">): Room | undefined {
  return view.dms.find((room) => room.agent === undefined && room.user === contact.id && !view.denied.has(room.id));
}

export type EmptyContactsCase = "partial" | "noMatches" | "noAgents" | "noContacts";

/** Which empty card the contacts page shows when it has no rows. */
export function emptyContactsCase(partial: boolean, term: string, filter: ContactFilter): EmptyContactsCase {
  if (partial) return "partial";
  if (term !== "") return "noMatches";
  if (filter === "myAgents") return "noAgents";
  return "noContacts";
}

export interface DeviceGroup {
  readonly key: string;
  /** The device's name; empty for agents without a device. */
  readonly name: string;
  /** The device's presence; none for agents without a device. */
  readonly status?: Presence;
  readonly connections: readonly AgentConnection[];
}

/**
 * The agents grouped by the device they run on, groups in the order of their
 * first agent, agents in list order. Hidden records are left out unless they
 * are shown.
 */
export function deviceGroups(
  view: Pick<DirectoryView, "devices" | "hidden" | "settings">,
  showHidden: boolean,
): DeviceGroup[] {
  const groups = new Map<string, { key: string; name: string; status?: Presence; connections: AgentConnection[] }>();
  for (const connection of view.devices) {
    if (!showHidden && isHiddenRecord(connection, view)) continue;
    const device = connection.device;
    // By id, else by name; agents without a device (or with a device that
    // has neither) share the empty key. The prefixes keep a name that looks
    // like an id from joining that device's group.
    const key = device?.id !== undefined ? `id:${device.id}` : device?.name ? `name:${device.name}` : "";
    let group = groups.get(key);
    if (group === undefined) {
      group = { key, name: device?.name ?? "", connections: [] };
      if (device !== undefined) group.status = device.presence;
      groups.set(key, group);
    }
    group.connections.push(connection);
  }
  return [...groups.values()];
}

export function hasHiddenRecords(view: Pick<DirectoryView, "devices" | "hidden" | "settings">): boolean {
  return view.devices.some((connection) => isHiddenRecord(connection, view));
}
