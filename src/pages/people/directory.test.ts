import { describe, expect, it } from "vitest";
import {
  contactConversation,
  contactRows,
  deviceGroups,
  emptyContactsCase,
  hasHiddenRecords,
  isHiddenRecord,
  type ContactFilter,
} from "./directory";
import { ACCOUNT, EARLIER, NOW, agent, contact, directRoom, makeId, overview, settingsRecord, viewState } from "./testFixtures";

describe("isHiddenRecord", () => {
  const view = viewState({
    hidden: new Set([makeId("agtc", 2)]),
    settings: overview([], { hidden: [makeId("agtc", 3)] }),
  });
  it.each([
    ["revoked, own flag", agent(1, { revoked: true, hidden: true }), true],
    ["revoked, hidden in this session", agent(2, { revoked: true }), true],
    ["revoked, hidden in another installation", agent(3, { revoked: true }), true],
    ["revoked, not hidden anywhere", agent(4, { revoked: true }), false],
    ["active with the hidden flag", agent(5, { hidden: true }), false],
    ["active, hidden in another installation", agent(3), false],
  ])("%s", (_, connection, expected) => {
    expect(isHiddenRecord(connection, view)).toBe(expected);
  });
});

describe("contactRows", () => {
  const ann = contact(1, "Ann Ødegaard");
  const bob = contact(2, "Bob", "incoming");
  const active = agent(1, { name: "Roster name" });
  const view = viewState({
    contacts: [ann, bob],
    devices: [
      active,
      agent(2, { expires: EARLIER }),
      agent(3, { revoked: true }),
      agent(4, { expires: Number.NaN }),
      agent(5, { name: "Builder" }),
    ],
    settings: overview([[active.id, settingsRecord({ name: "Scout" })]]),
  });

  const names = (filter: ContactFilter, text: string, over = view, locale = "en") => {
    const rows = contactRows(over, filter, text, locale, NOW);
    return [...rows.people.map((c) => c.name), ...rows.agents.map((a) => a.name)];
  };

  it("lists people, then active agents under their settings names", () => {
    expect(names("all", "")).toEqual(["Ann Ødegaard", "Bob", "Scout", "Builder"]);
    expect(names("people", "")).toEqual(["Ann Ødegaard", "Bob"]);
    expect(names("myAgents", "")).toEqual(["Scout", "Builder"]);
  });

  it("searches case-blind in the locale, trimmed; blanks alone match everything", () => {
    expect(names("all", "  øDE ")).toEqual(["Ann Ødegaard"]);
    expect(names("all", "scout")).toEqual(["Scout"]);
    expect(names("all", "roster")).toEqual([]);
    expect(names("all", " \u3000 ")).toEqual(names("all", ""));
  });

  it("lists no agents without an account", () => {
    expect(names("all", "", { ...view, account: undefined })).toEqual(["Ann Ødegaard", "Bob"]);
  });

  it("is partial while a wanted list is not loaded", () => {
    const partial = (filter: ContactFilter, loaded: object) =>
      contactRows(viewState({ loaded }), filter, "", "en", NOW).partial;
    expect(partial("all", { contacts: true })).toBe(true);
    expect(partial("people", { contacts: true })).toBe(false);
    expect(partial("myAgents", { devices: true })).toBe(false);
    expect(partial("myAgents", { contacts: true })).toBe(true);
  });

  it("picks the empty card by the first case that holds", () => {
    expect(emptyContactsCase(true, "x", "myAgents")).toBe("partial");
    expect(emptyContactsCase(false, "x", "myAgents")).toBe("noMatches");
    expect(emptyContactsCase(false, "", "myAgents")).toBe("noAgents");
    expect(emptyContactsCase(false, "", "people")).toBe("noContacts");
  });
});

describe("contactConversation", () => {
  const ann = contact(1, "Ann");
  it("takes the first room with the person that is not denied and has no agent", () => {
    const agentRoom = directRoom(1, { user: ann.id, agent: makeId("agtc", 1) });
    const denied = directRoom(2, { user: ann.id });
    const open = directRoom(3, { user: ann.id });
    const view = { dms: [agentRoom, denied, open], denied: new Set([denied.id]) };
    expect(contactConversation(ann, view)?.id).toBe(open.id);
    expect(contactConversation(ann, { dms: [denied], denied: new Set([denied.id]) })).toBeUndefined();
  });
});

describe("deviceGroups", () => {
  const laptop = { id: makeId("dev", 2), name: "Laptop", presence: "offline" as const };
  const byName = { name: "Named only", presence: "online" as const };
  const devices = [
    agent(1),
    agent(2, { device: laptop }),
    agent(3, { device: undefined }),
    agent(4),
    agent(5, { device: byName }),
    agent(6, { device: undefined }),
    agent(7, { revoked: true, hidden: true, device: laptop }),
  ];
  const view = viewState({ devices, account: ACCOUNT });
  const shape = (showHidden: boolean) =>
    deviceGroups(view, showHidden).map((group) => [group.name, group.status, group.connections.map((c) => c.name)]);

  it("groups by device id, else name; deviceless agents share one group without status", () => {
    expect(shape(false)).toEqual([
      ["Studio Mac", "online", ["Agent 1", "Agent 4"]],
      ["Laptop", "offline", ["Agent 2"]],
      ["", undefined, ["Agent 3", "Agent 6"]],
      ["Named only", "online", ["Agent 5"]],
    ]);
  });

  it("leaves hidden revoked records out unless they are shown", () => {
    expect(hasHiddenRecords(view)).toBe(true);
    expect(shape(true)[1]).toEqual(["Laptop", "offline", ["Agent 2", "Agent 7"]]);
    expect(hasHiddenRecords(viewState({ devices: [agent(1, { hidden: true })] }))).toBe(false);
  });
});
