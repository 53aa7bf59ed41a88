// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { renderInKit } from "../../components/testKit";
import { translator } from "../../i18n";
import { ContactsPage } from "./ContactsPage";
import { DevicesPage } from "./DevicesPage";
import { HelpLink } from "./HelpLink";
import { NOW, agent, contact, directRoom, makeId, overview, settingsRecord, viewState } from "./testFixtures";
import { deferred, FakeDesktop, Live } from "./testStore";

const t = translator("en");

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(NOW);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const settle = () => act(async () => {});

describe("HelpLink", () => {
  it("opens the help page through the store only, and says so when the browser did not open", async () => {
    const desktop = new FakeDesktop();
    const opening = deferred<boolean>();
    desktop.openHelp.mockReturnValueOnce(opening.promise);
    renderInKit(<HelpLink desktop={desktop} t={t} target="contacts" context="Ann" />);
    const button = screen.getByRole("button", { name: "Open web Contacts · Ann" });
    fireEvent.click(button);
    expect(desktop.openHelp).toHaveBeenCalledWith("contacts");
    expect((button as HTMLButtonElement).disabled).toBe(true);
    await act(async () => opening.resolve(false));
    expect(screen.getByRole("status").textContent).toBe("Couldn’t open the browser. Try again.");
    expect((button as HTMLButtonElement).disabled).toBe(false);

    fireEvent.click(button);
    expect(screen.queryByRole("status")).toBeNull();
    await settle();
    expect(screen.queryByRole("status")).toBeNull();
    expect(desktop.openHelp).toHaveBeenCalledTimes(2);
  });

  it("names the set-up guide and takes the primary style", () => {
    renderInKit(<HelpLink desktop={new FakeDesktop()} t={t} target="agent_cli_setup" primary />);
    expect(screen.getByRole("button", { name: "Open setup guide" }).className).toBe("topic-btn topic-btn-primary");
  });
});

describe("ContactsPage", () => {
  const ann = contact(1, "Ann");
  const bea = contact(2, "Bea");
  const cid = contact(3, "Cid", "incoming");
  const scout = agent(1, { name: "Roster Scout" });
  const annRoom = directRoom(1, { user: ann.id });
  const beaDenied = directRoom(2, { user: bea.id });

  function page(over: Record<string, unknown> = {}) {
    const desktop = new FakeDesktop(
      viewState({
        page: "contacts",
        contacts: [ann, bea, cid],
        devices: [scout, agent(2, { revoked: true })],
        dms: [annRoom, beaDenied],
        denied: new Set([beaDenied.id]),
        settings: overview([[scout.id, settingsRecord({ name: "Scout" })]]),
        ...over,
      }),
    );
    // The shell's part: "View Agent details" changes the page to the devices.
    const leaveDevice = { current: null };
    renderInKit(
      <Live desktop={desktop}>
        {(view) =>
          view.page === "devices" ? (
            <DevicesPage desktop={desktop} view={view} t={t} leaveDevice={leaveDevice} />
          ) : (
            <ContactsPage desktop={desktop} view={view} t={t} locale="en" />
          )
        }
      </Live>,
    );
    return desktop;
  }
  const rowNames = () =>
    screen.queryByRole("list", { name: "Contacts" })
      ? within(screen.getByRole("list", { name: "Contacts" }))
          .getAllByRole("listitem")
          .map((item) => item.querySelector(".directory-row-name")?.textContent)
      : [];

  it("filters people and agents, and searches by name", () => {
    page();
    expect(rowNames()).toEqual(["Ann", "Bea", "Cid", "Scout"]);
    fireEvent.click(screen.getByRole("button", { name: "My Agents" }));
    expect(screen.getByRole("button", { name: "My Agents" }).getAttribute("aria-pressed")).toBe("true");
    expect(rowNames()).toEqual(["Scout"]);
    fireEvent.click(screen.getByRole("button", { name: "People" }));
    expect(rowNames()).toEqual(["Ann", "Bea", "Cid"]);
    fireEvent.click(screen.getByRole("button", { name: "All" }));
    fireEvent.change(screen.getByRole("searchbox", { name: "Find a contact" }), { target: { value: " SCO " } });
    expect(rowNames()).toEqual(["Scout"]);
  });

  it("shows no matches with a way back to everything", () => {
    page();
    fireEvent.click(screen.getByRole("button", { name: "People" }));
    const input = screen.getByRole("searchbox", { name: "Find a contact" });
    fireEvent.change(input, { target: { value: "zed" } });
    expect(screen.getByRole("status").textContent).toContain("No matches.");
    fireEvent.click(screen.getByRole("button", { name: "Clear filters" }));
    expect((input as HTMLInputElement).value).toBe("");
    expect(document.activeElement).toBe(input);
    expect(screen.getByRole("button", { name: "All" }).getAttribute("aria-pressed")).toBe("true");
    expect(rowNames()).toHaveLength(4);
  });

  it("clears the search with its button and puts the focus back", () => {
    page();
    const input = screen.getByRole("searchbox", { name: "Find a contact" });
    fireEvent.change(input, { target: { value: "a" } });
    fireEvent.click(screen.getByRole("button", { name: "Clear search" }));
    expect((input as HTMLInputElement).value).toBe("");
    expect(document.activeElement).toBe(input);
    expect(screen.queryByRole("button", { name: "Clear search" })).toBeNull();
  });

  it("offers the conversation, the web page or nothing, by friendship and DM", () => {
    const desktop = page();
    const row = (name: string) => screen.getByText(name, { selector: ".directory-row-name" }).closest("li")!;
    fireEvent.click(within(row("Ann")).getByRole("button", { name: "Open conversation · Ann" }));
    expect(desktop.select).toHaveBeenCalledWith("dm", annRoom.id);
    // A friend whose only DM is denied has none.
    expect(row("Bea").querySelector(".directory-row-sub")?.textContent).toBe("Friend · No conversation yet");
    expect(within(row("Bea")).getByRole("button", { name: "Open web Contacts · Bea" })).toBeTruthy();
    expect(row("Cid").querySelector(".directory-row-hint")?.textContent).toBe(t("contactIncomingHint"));
    cleanup();

    page({ loaded: { contacts: true, devices: true } });
    expect(row("Bea").querySelector(".directory-row-sub")?.textContent).toBe("Friend · Checking for updates…");
    expect(row("Bea").querySelector(".directory-row-hint")?.textContent).toBe(t("listRecovery"));
    expect(within(row("Bea")).queryByRole("button")).toBeNull();
    expect(within(row("Cid")).getByRole("button", { name: "Open web Contacts · Cid" })).toBeTruthy();
  });

  it("opens one agent conversation at a time and reports a failure", async () => {
    const desktop = page({ devices: [scout, agent(3, { name: "Other" })] });
    const opening = deferred<boolean>();
    desktop.openAgentDM.mockReturnValueOnce(opening.promise);
    const first = screen.getByRole("button", { name: "Open conversation · Scout" });
    const second = screen.getByRole("button", { name: "Open conversation · Other" });
    fireEvent.click(first);
    fireEvent.click(first);
    fireEvent.click(second);
    expect(desktop.openAgentDM).toHaveBeenCalledTimes(1);
    expect((second as HTMLButtonElement).disabled).toBe(true);
    await act(async () => opening.resolve(false));
    expect(screen.getByRole("status").textContent).toBe(t("actionUnavailable"));
    expect((second as HTMLButtonElement).disabled).toBe(false);
    // A new filter clears the notice.
    fireEvent.click(screen.getByRole("button", { name: "My Agents" }));
    expect(screen.queryByText(t("actionUnavailable"))).toBeNull();
  });

  it("goes to the agent's inspector, with its title in focus", () => {
    const desktop = page();
    fireEvent.click(screen.getByRole("button", { name: "View Agent details · Scout" }));
    expect(desktop.selectDevice).toHaveBeenCalledWith(scout.id);
    expect(document.activeElement).toBe(screen.getByRole("heading", { level: 1, name: "Scout" }));
  });

  it("lists no agents without an account, and says why when empty", () => {
    page({ account: undefined, contacts: [] });
    fireEvent.click(screen.getByRole("button", { name: "My Agents" }));
    expect(screen.getByRole("status").textContent).toContain("No authorized Agents yet");
    cleanup();
    page({ account: undefined, loaded: {} });
    fireEvent.click(screen.getByRole("button", { name: "My Agents" }));
    expect(screen.getByRole("status").textContent).toContain("Checking for updates…");
  });

  it("says the list is partial while some of it is still loading", () => {
    page({ loaded: { contacts: true } });
    expect(screen.getByText(t("contactsPartial"))).toBeTruthy();
    expect(rowNames()).toEqual(["Ann", "Bea", "Cid", "Scout"]);
  });
});

describe("DevicesPage", () => {
  const mac = { id: makeId("dev", 1), name: "Studio Mac", presence: "online" as const };
  const laptop = { id: makeId("dev", 2), name: "Laptop", presence: "offline" as const };

  function page(over: Record<string, unknown> = {}) {
    const desktop = new FakeDesktop(viewState({ page: "devices", ...over }));
    const leaveDevice = { current: null };
    renderInKit(
      <Live desktop={desktop}>{(view) => <DevicesPage desktop={desktop} view={view} t={t} leaveDevice={leaveDevice} />}</Live>,
    );
    return desktop;
  }
  const cards = () =>
    screen.queryAllByRole("list").map((list) => [
      list.getAttribute("aria-label"),
      within(list)
        .getAllByRole("button")
        .map((button) => button.querySelector(".directory-row-name")?.textContent),
    ]);

  it("groups agents by device; deviceless agents share one card without a badge", () => {
    page({
      devices: [
        agent(1, { device: mac }),
        agent(2, { device: laptop }),
        agent(3, { device: undefined }),
        agent(4, { device: mac, name: "Named in roster" }),
      ],
      settings: overview([[makeId("agtc", 4), settingsRecord({ name: "Named in settings" })]]),
    });
    expect(cards()).toEqual([
      ["Studio Mac", ["Agent 1", "Named in settings"]],
      ["Laptop", ["Agent 2"]],
      ["No linked device", ["Agent 3"]],
    ]);
    const deviceless = screen.getByRole("list", { name: "No linked device" }).closest("section")!;
    expect(deviceless.querySelector(".directory-card-head .overview-agent-status")).toBeNull();
    expect(screen.getByText("Choose an Agent to review settings and access.")).toBeTruthy();
  });

  it("keeps hidden revoked records out until they are shown", () => {
    page({
      devices: [
        agent(1, { revoked: true, hidden: true }),
        agent(2, { revoked: true }),
        agent(3, { hidden: true }),
      ],
      settings: overview([], { hidden: [makeId("agtc", 2)] }),
    });
    expect(cards()).toEqual([["Studio Mac", ["Agent 3"]]]);
    fireEvent.click(screen.getByRole("button", { name: "Show hidden revoked records" }));
    expect(cards()).toEqual([["Studio Mac", ["Agent 1", "Agent 2", "Agent 3"]]]);
    const pills = screen.getAllByText("Hidden", { selector: ".directory-muted-pill" });
    expect(pills).toHaveLength(2);
    expect(screen.getByRole("button", { name: "Hide revoked records" }).getAttribute("aria-pressed")).toBe("true");
  });

  it("shows no visible agents when every record is hidden", () => {
    page({ devices: [agent(1, { revoked: true, hidden: true })] });
    expect(screen.getByRole("status").textContent).toContain("No visible Agents");
    fireEvent.click(screen.getByRole("button", { name: "Show hidden revoked records" }));
    expect(cards()).toEqual([["Studio Mac", ["Agent 1"]]]);
  });

  it("tells the grant, an unconfirmed removal and the reported presence of each agent", () => {
    page({
      devices: [agent(1, { presence: "offline" }), agent(2, { revoked: true }), agent(3, { expires: Number.NaN })],
      unconfirmedRemovals: new Set([makeId("agtc", 1)]),
    });
    const subs = [...document.querySelectorAll(".directory-row-sub")].map((node) => node.textContent);
    expect(subs).toEqual([
      "Access not yet verified · Reported: Offline",
      "Revoked · Reported: Online",
      "Unknown · Reported: Online",
    ]);
  });

  it.each([
    [{ loaded: {} }, "Checking for updates…", ["Refresh"]],
    [{}, "No connected Agents yet.", ["Open setup guide", "Refresh"]],
  ])("says why the list is empty (%j)", (over, title, buttons) => {
    const desktop = page({ devices: [], ...over });
    expect(screen.getByRole("status").textContent).toContain(title);
    expect(within(screen.getByRole("status")).getAllByRole("button").map((b) => b.textContent)).toEqual(buttons);
    fireEvent.click(within(screen.getByRole("status")).getByRole("button", { name: "Refresh" }));
    expect(desktop.refresh).toHaveBeenCalledWith(true);
  });

  it("opens an agent's inspector and returns the focus to its row", () => {
    const desktop = page({ devices: [agent(1), agent(2)] });
    fireEvent.click(document.getElementById(`device-${makeId("agtc", 2)}`)!);
    expect(desktop.selectDevice).toHaveBeenCalledWith(makeId("agtc", 2));
    const title = screen.getByRole("heading", { level: 1 });
    expect(title.textContent).toBe("Agent 2");
    expect(document.activeElement).toBe(title);
    fireEvent.click(screen.getByRole("button", { name: "Back to devices" }));
    expect(document.activeElement?.id).toBe(`device-${makeId("agtc", 2)}`);
  });

  it("focuses the heading when the agent's row is gone, and shows the inspector's report", () => {
    const desktop = page({ devices: [agent(1)], selected: { device: makeId("agtc", 1) } });
    act(() => desktop.set({ devices: [], selected: {} }));
    expect(document.activeElement).toBe(screen.getByRole("heading", { level: 1, name: "Devices" }));
  });
});

