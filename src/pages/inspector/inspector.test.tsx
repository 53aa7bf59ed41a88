// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { renderInKit } from "../../components/testKit";
import { translator } from "../../i18n";
import type { AgentConnection, AgentSettings, AgentWorkspace } from "../../model";
import { DevicesPage } from "../people/DevicesPage";
import { NOW, agent, makeId, overview, settingsRecord, viewState, workspace } from "../people/testFixtures";
import { deferred, FakeDesktop, Live } from "../people/testStore";
import type { LeaveGuardRef } from "../shell/leaveGuard";

const t = translator("en");

const scout = agent(1, { name: "Roster Scout", description: "Build helper" });
const saved = settingsRecord();
const device = makeId("dev", 1);

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date", "setTimeout", "clearTimeout"] });
  vi.setSystemTime(NOW);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

interface Setup {
  connection?: AgentConnection;
  /** The agent's saved settings; null for an agent the local settings do not know. */
  settings?: AgentSettings | null;
  workspace?: AgentWorkspace;
  view?: Record<string, unknown>;
}

function inspect({ connection = scout, settings = saved, workspace: record, view = {} }: Setup = {}) {
  const items: Array<[string, AgentSettings]> = settings ? [[connection.id, settings]] : [];
  const desktop = new FakeDesktop(
    viewState({
      devices: [connection],
      selected: { device: connection.id },
      settings: overview(items, record ? { workspaces: [[connection.id, record]] } : {}),
      workspaceBindings: new Map([[connection.id, device]]),
      ...view,
    }),
  );
  const leaveDevice: LeaveGuardRef = { current: null };
  renderInKit(
    <Live desktop={desktop}>{(v) => <DevicesPage desktop={desktop} view={v} t={t} leaveDevice={leaveDevice} />}</Live>,
  );
  return { desktop, leaveDevice };
}

const button = (name: string | RegExp) => screen.getByRole("button", { name }) as HTMLButtonElement;
const nameInput = () => screen.getByRole("textbox", { name: "Agent name" }) as HTMLInputElement;
const footerStatus = () => document.querySelector(".inspector-footer-status")!;
const settle = () => act(async () => {});
const dialog = () => screen.getByRole("dialog");

function withSavedSettings(desktop: FakeDesktop, id: string, next: AgentSettings) {
  const current = desktop.view.settings!;
  desktop.set({ settings: { ...current, items: new Map([...current.items, [id, next]]) } });
}

describe("the settings form", () => {
  it("comes and goes under the title, which keeps the focus", async () => {
    const { desktop } = inspect({ settings: null });
    await settle();
    const title = screen.getByRole("heading", { level: 1 });
    expect(document.activeElement).toBe(title);
    expect(screen.queryByRole("form", { name: "Agent settings" })).toBeNull();
    act(() => withSavedSettings(desktop, scout.id, saved));
    expect(screen.getByRole("form", { name: "Agent settings" })).toBeTruthy();
    expect(document.activeElement).toBe(title);
    act(() => desktop.set({ settings: overview([]) }));
    expect(screen.queryByRole("form", { name: "Agent settings" })).toBeNull();
    expect(document.activeElement).toBe(title);
  });

  it("edits a draft against the saved settings and saves both", async () => {
    const { desktop } = inspect();
    await settle();
    expect(footerStatus().textContent).toBe("No changes");
    fireEvent.change(nameInput(), { target: { value: "Scout 2" } });
    expect(footerStatus().textContent).toBe("Unsaved changes · Ctrl+S to save");
    expect(footerStatus().getAttribute("data-tone")).toBe("dirty");
    // Editing back to the saved value ends the draft.
    fireEvent.change(nameInput(), { target: { value: "Scout" } });
    expect(footerStatus().textContent).toBe("No changes");
    expect(button("Save settings").disabled).toBe(true);

    fireEvent.change(nameInput(), { target: { value: "Scout 2" } });
    const saving = deferred<"">();
    desktop.deviceAction.mockReturnValueOnce(saving.promise);
    fireEvent.click(button("Save settings"));
    fireEvent.keyDown(nameInput(), { key: "s", ctrlKey: true });
    expect(desktop.deviceAction).toHaveBeenCalledTimes(1);
    expect(desktop.deviceAction).toHaveBeenCalledWith({
      op: "save_settings",
      id: scout.id,
      settings: { ...saved, name: "Scout 2" },
      expected: saved,
    });
    expect(footerStatus().textContent).toBe("Saving settings…");
    expect(nameInput().disabled).toBe(true);
    await act(async () => {
      withSavedSettings(desktop, scout.id, { ...saved, name: "Scout 2" });
      saving.resolve("");
    });
    expect(footerStatus().textContent).toBe("Settings saved.");
    expect(footerStatus().getAttribute("data-tone")).toBe("success");
    expect(nameInput().value).toBe("Scout 2");
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Scout 2");
  });

  it("turns a save refused for changed settings into a conflict until the draft is discarded", async () => {
    const { desktop } = inspect();
    await settle();
    fireEvent.change(nameInput(), { target: { value: "Mine" } });
    desktop.deviceAction.mockResolvedValueOnce("settingsChanged");
    fireEvent.click(button("Save settings"));
    await settle();
    expect(footerStatus().textContent).toBe(t("settingsDraftConflict"));
    expect(footerStatus().getAttribute("data-tone")).toBe("attention");
    expect(button("Save settings").disabled).toBe(true);
    // Further edits keep the conflict; only Discard changes ends it.
    fireEvent.change(nameInput(), { target: { value: "Mine too" } });
    expect(button("Save settings").disabled).toBe(true);
    expect(button("Copy my settings draft")).toBeTruthy();
    fireEvent.click(button("Discard changes"));
    expect(footerStatus().textContent).toBe("No changes");
    expect(nameInput().value).toBe("Scout");
    expect(document.activeElement).toBe(nameInput());
  });

  it("shows a conflict when a refresh brings other saved settings, and copies the draft", async () => {
    const writeText = vi.fn(async (_text: string) => {});
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    const { desktop } = inspect();
    await settle();
    fireEvent.change(nameInput(), { target: { value: "Mine" } });
    act(() => withSavedSettings(desktop, scout.id, { ...saved, contextMessages: 30 }));
    expect(footerStatus().textContent).toBe(t("settingsDraftConflict"));
    expect(button("Save settings").disabled).toBe(true);
    fireEvent.click(button("Copy my settings draft"));
    await settle();
    expect(JSON.parse(writeText.mock.calls[0]![0])).toEqual({ ...saved, name: "Mine" });
    expect(screen.getByText("Settings draft copied.")).toBeTruthy();
    // Editing back to the values the edit began from ends the draft.
    fireEvent.change(nameInput(), { target: { value: "Scout" } });
    expect(footerStatus().textContent).toBe("No changes");
  });

  it("keeps a failed save's draft and says so", async () => {
    const { desktop } = inspect();
    await settle();
    fireEvent.change(nameInput(), { target: { value: "Mine" } });
    desktop.deviceAction.mockResolvedValueOnce("actionUnavailable");
    fireEvent.keyDown(nameInput(), { key: "S", metaKey: true });
    await settle();
    expect(footerStatus().textContent).toBe(t("actionUnavailable"));
    expect(footerStatus().getAttribute("data-tone")).toBe("attention");
    expect(nameInput().value).toBe("Mine");
    expect(button("Save settings").disabled).toBe(false);
  });

  it("explains each invalid field on its own", async () => {
    const { desktop } = inspect();
    await settle();
    const intro = screen.getByRole("textbox", { name: "Introduction" }) as HTMLTextAreaElement;
    fireEvent.change(intro, { target: { value: "one\ntwo" } });
    expect(screen.getByText("Remove line breaks and tabs before saving.")).toBeTruthy();
    expect(footerStatus().textContent).toBe("Fix the highlighted fields to save.");
    fireEvent.click(button("Join into one paragraph"));
    expect(intro.value).toBe("one two");
    expect(document.activeElement).toBe(intro);

    fireEvent.change(intro, { target: { value: "a".repeat(510) } });
    expect(document.querySelector(".inspector-char-count")?.textContent).toBe("510 / 500");
    expect(document.querySelector(".inspector-char-count")?.getAttribute("data-over")).toBe("true");
    expect(screen.getByText("Remove 10 characters to fit the limit.")).toBeTruthy();
    fireEvent.change(intro, { target: { value: saved.introduction } });

    const context = screen.getByRole("spinbutton", { name: "Context messages" }) as HTMLInputElement;
    fireEvent.change(context, { target: { value: "" } });
    expect(context.value).toBe("");
    expect(screen.getByText("Enter a whole number from 0 to 50.")).toBeTruthy();
    expect(screen.queryByText(t("settingsNameError"))).toBeNull();
    expect(button("Save settings").disabled).toBe(true);
    fireEvent.keyDown(context, { key: "s", ctrlKey: true });
    expect(desktop.deviceAction).not.toHaveBeenCalled();
  });

  it("keeps the reply scope while automatic replies are off", async () => {
    inspect({ settings: settingsRecord({ newMessages: "direct-only" }) });
    await settle();
    const scope = screen.getByRole("combobox", { name: "Reply scope" }) as HTMLSelectElement;
    fireEvent.click(screen.getByRole("switch", { name: "Automatic replies" }));
    expect(scope.disabled).toBe(true);
    expect(scope.value).toBe("direct-only");
  });

  it("does nothing at all for Ctrl+S without a change", async () => {
    const { desktop } = inspect();
    await settle();
    const event = new KeyboardEvent("keydown", { key: "s", ctrlKey: true, bubbles: true, cancelable: true });
    nameInput().dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    expect(desktop.deviceAction).not.toHaveBeenCalled();
  });
});

describe("the leave guard", () => {
  it("holds a page change while settings are unsaved, and ignores it while they save", async () => {
    const { desktop, leaveDevice } = inspect();
    await settle();
    const go = vi.fn();
    leaveDevice.current!(go, null);
    expect(go).toHaveBeenCalledTimes(1);

    fireEvent.change(nameInput(), { target: { value: "Mine" } });
    act(() => leaveDevice.current!(go, null));
    expect(go).toHaveBeenCalledTimes(1);
    expect(within(dialog()).getByText("Leave without saving?")).toBeTruthy();
    fireEvent.click(within(dialog()).getByRole("button", { name: "Cancel" }));
    expect(go).toHaveBeenCalledTimes(1);
    expect(nameInput().value).toBe("Mine");

    fireEvent.click(button("Back to devices"));
    fireEvent.click(within(dialog()).getByRole("button", { name: "Discard and leave" }));
    expect(desktop.selectDevice).toHaveBeenCalledWith();
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Devices");
    // The inspector took its guard with it.
    expect(leaveDevice.current).toBeNull();
  });

  it("does nothing while the settings save", async () => {
    const { desktop, leaveDevice } = inspect();
    await settle();
    fireEvent.change(nameInput(), { target: { value: "Mine" } });
    desktop.deviceAction.mockReturnValueOnce(new Promise(() => {}));
    fireEvent.click(button("Save settings"));
    const go = vi.fn();
    act(() => leaveDevice.current!(go, null));
    expect(go).not.toHaveBeenCalled();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(button("Back to devices").disabled).toBe(true);
  });
});

describe("one inspector operation at a time", () => {
  it("locks every other write while an access change is pending", async () => {
    const { desktop, leaveDevice } = inspect({ workspace: workspace() });
    await settle();
    const change = deferred<"">();
    desktop.changeWorkspaceAccess.mockReturnValueOnce(change.promise);
    fireEvent.click(button("Change access"));
    fireEvent.click(within(dialog()).getByRole("radio", { name: "Read/write" }));
    fireEvent.click(within(dialog()).getByRole("button", { name: "Allow read and write in this copy" }));
    expect(desktop.changeWorkspaceAccess).toHaveBeenCalledWith(scout.id, workspace(), "workspace-full");
    expect(screen.getByText("Waiting for confirmation…")).toBeTruthy();
    for (const name of ["Back to devices", "Revoke Agent access on all devices", "Change access"]) {
      expect(button(name).disabled).toBe(true);
    }
    expect(nameInput().disabled).toBe(true);
    const go = vi.fn();
    act(() => leaveDevice.current!(go, null));
    expect(go).not.toHaveBeenCalled();
    await act(async () => change.resolve(""));
    expect(button("Back to devices").disabled).toBe(false);
  });

  it("admits one hide at a time and keeps the removal shut meanwhile", async () => {
    const revoked = agent(2, { revoked: true });
    const { desktop } = inspect({ connection: revoked, settings: null });
    await settle();
    const hiding = deferred<"actionUnavailable">();
    desktop.deviceAction.mockReturnValueOnce(hiding.promise);
    fireEvent.click(button("Hide revoked record from this list"));
    fireEvent.click(button("Hide revoked record from this list"));
    expect(desktop.deviceAction).toHaveBeenCalledTimes(1);
    expect(desktop.deviceAction).toHaveBeenCalledWith({ op: "hide_agent", id: revoked.id });
    expect(button("Remove revoked Agent record").disabled).toBe(true);
    await act(async () => hiding.resolve("actionUnavailable"));
    expect(screen.getByText(t("actionUnavailable"))).toBeTruthy();
    expect(button("Remove revoked Agent record").disabled).toBe(false);
  });

  it("reports a confirmed hide on the list", async () => {
    const revoked = agent(2, { revoked: true });
    const { desktop } = inspect({ connection: revoked, settings: null });
    await settle();
    desktop.deviceAction.mockImplementationOnce(async () => {
      desktop.set({ hidden: new Set([revoked.id]) });
      return "";
    });
    fireEvent.click(button("Hide revoked record from this list"));
    await settle();
    expect(desktop.selectDevice).toHaveBeenCalledWith();
    expect(screen.getByText("Revoked record hidden from Devices.")).toBeTruthy();
  });
});

describe("the removal dialog", () => {
  it("turns a lost answer into a check that repeats nothing", async () => {
    const { desktop } = inspect();
    await settle();
    fireEvent.click(button("Revoke Agent access on all devices"));
    expect(within(dialog()).getByText("Revoke access for Scout?")).toBeTruthy();
    const removing = deferred<"actionUnavailable">();
    desktop.deviceAction.mockReturnValueOnce(removing.promise);
    fireEvent.click(within(dialog()).getByRole("button", { name: "Revoke access and remove local record" }));
    expect(desktop.deviceAction).toHaveBeenCalledWith({ op: "remove_agent", id: scout.id });
    expect(within(dialog()).getByText("Waiting for confirmation…")).toBeTruthy();
    expect((within(dialog()).getByRole("button", { name: "Cancel" }) as HTMLButtonElement).disabled).toBe(true);
    // The kit's close request is ignored while the removal runs.
    fireEvent.keyDown(dialog(), { key: "Escape" });
    expect(screen.getByRole("dialog")).toBeTruthy();

    await act(async () => {
      desktop.set({ unconfirmedRemovals: new Set([scout.id]) });
      removing.resolve("actionUnavailable");
    });
    expect(within(dialog()).getByText("Check removal status for Scout")).toBeTruthy();
    expect(within(dialog()).getByRole("alert").textContent).toBe(t("revokeNotConfirmed"));
    expect(within(dialog()).getByText(t("removalWillNotRetry"))).toBeTruthy();
    expect(within(dialog()).queryByRole("button", { name: "Revoke access and remove local record" })).toBeNull();

    const checking = deferred<"unconfirmed">();
    desktop.checkDeviceRemoval.mockReturnValueOnce(checking.promise);
    fireEvent.click(within(dialog()).getByRole("button", { name: "Refresh device status" }));
    expect(within(dialog()).getByRole("button", { name: /Checking device status…/ })).toBeTruthy();
    expect((within(dialog()).getByRole("button", { name: "Close" }) as HTMLButtonElement).disabled).toBe(true);
    await act(async () => checking.resolve("unconfirmed"));
    expect(within(dialog()).getByText(t("removalCheckFailed"))).toBeTruthy();
    expect(desktop.deviceAction).toHaveBeenCalledTimes(1);

    // Still listed: the verified grant is shown, the mark is gone, only Close remains.
    desktop.checkDeviceRemoval.mockImplementationOnce(async () => {
      desktop.set({ unconfirmedRemovals: new Set() });
      return scout;
    });
    fireEvent.click(within(dialog()).getByRole("button", { name: "Refresh device status" }));
    await settle();
    expect(within(dialog()).getByText(t("removalStillListed"))).toBeTruthy();
    expect(within(dialog()).getByText("Verified authorization: Authorized")).toBeTruthy();
    expect(within(dialog()).getAllByRole("button").map((b) => b.textContent)).toEqual(["Close"]);
    expect(desktop.deviceAction).toHaveBeenCalledTimes(1);
    fireEvent.click(within(dialog()).getByRole("button", { name: "Close" }));
    await act(async () => vi.runAllTimers());
    expect(document.activeElement).toBe(button("Revoke Agent access on all devices"));
  });

  it("offers the check from the danger card, and leaves the inspector when the agent is gone", async () => {
    const { desktop } = inspect({ view: { unconfirmedRemovals: new Set([scout.id]) } });
    await settle();
    expect(document.querySelector(".inspector-auth-pill")?.textContent).toBe("Access not yet verified");
    fireEvent.click(button("Check removal status"));
    expect(within(dialog()).getByText("Check removal status for Scout")).toBeTruthy();
    desktop.checkDeviceRemoval.mockImplementationOnce(async () => {
      desktop.set({ devices: [], selected: {}, unconfirmedRemovals: new Set() });
      return "missing";
    });
    fireEvent.click(within(dialog()).getByRole("button", { name: "Refresh device status" }));
    await settle();
    await act(async () => vi.runAllTimers());
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.getByText("The Agent no longer appears in Devices.")).toBeTruthy();
    expect(document.activeElement).toBe(screen.getByRole("heading", { level: 1, name: "Devices" }));
  });

  it("reports a confirmed removal of a revoked agent as a removed record", async () => {
    const revoked = agent(2, { revoked: true });
    const { desktop } = inspect({ connection: revoked, settings: null });
    await settle();
    desktop.deviceAction.mockImplementationOnce(async () => {
      desktop.set({ devices: [], selected: {} });
      return "";
    });
    fireEvent.click(button("Remove revoked Agent record"));
    expect(within(dialog()).getByText("Remove the local record for Agent 2?")).toBeTruthy();
    fireEvent.click(within(dialog()).getByRole("button", { name: "Remove local record" }));
    await settle();
    expect(screen.getByText("Local record removed.")).toBeTruthy();
  });
});

describe("the inspector's cards by grant", () => {
  it.each([
    [agent(3, { revoked: true }), t("revokedSettingsHint").replace("{device}", "Studio Mac")],
    [agent(3, { revoked: true, device: undefined }), t("revokedNoDeviceHint")],
    [agent(3, { expires: NOW - 1, device: { name: "", id: device, presence: "offline" } }), t("agentExpiredHint").replace("{device}", t("agentOwnDevice"))],
  ])("tells how to reconnect (%#)", async (connection, hint) => {
    const { desktop } = inspect({ connection, settings: null });
    await settle();
    expect(screen.getByText("Reconnect the Agent")).toBeTruthy();
    expect(screen.getByText(hint)).toBeTruthy();
    fireEvent.click(button("Open setup guide"));
    expect(desktop.openHelp).toHaveBeenCalledWith("agent_cli_setup");
    fireEvent.click(button("Refresh device status"));
    expect(desktop.refresh).toHaveBeenCalledWith(true);
  });

  it("shows a hidden revoked record without hide or danger cards", async () => {
    inspect({ connection: agent(4, { revoked: true, hidden: true }), settings: null });
    await settle();
    expect(screen.getByText("Hidden from the default Devices list")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Hide revoked record from this list" })).toBeNull();
    expect(screen.queryByText("Manage access")).toBeNull();
  });

  it("shows the description and no settings for an active agent unknown to the local settings", async () => {
    inspect({ settings: null });
    await settle();
    expect(screen.getByText(t("noSettings"))).toBeTruthy();
    expect(screen.getByText("Build helper")).toBeTruthy();
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Roster Scout");
  });
});

describe("the first edit of the settings", () => {
  // Above the form, the working directory's change buttons give way to the
  // note asking to finish the edit first. That nothing moves when they do
  // is a matter of layout (the two share one cell of inspector.css), which
  // jsdom does not do: the people journey measures the form's controls
  // before and after the first edit in the real program.
  const card = () => screen.getByRole("region", { name: "Working directory on this device" });
  const edits: Array<[string, () => void]> = [
    ["the context messages", () => fireEvent.change(screen.getByRole("spinbutton", { name: "Context messages" }), { target: { value: String(saved.contextMessages + 1) } })],
    ["automatic replies", () => fireEvent.click(screen.getByRole("switch", { name: "Automatic replies" }))],
    ["workspace loading", () => fireEvent.click(screen.getByRole("switch", { name: "Defer workspace loading" }))],
    ["the reply scope", () => fireEvent.change(screen.getByRole("combobox", { name: "Reply scope" }), { target: { value: "direct-only" } })],
    ["the introduction", () => fireEvent.change(screen.getByRole("textbox", { name: "Introduction" }), { target: { value: `${saved.introduction} More.` } })],
    ["the name", () => fireEvent.change(nameInput(), { target: { value: "Mine" } })],
  ];

  it.each(edits)("of %s gives the access buttons' place to the note", async (_, edit) => {
    inspect({ workspace: workspace() });
    await settle();
    const note = within(card()).getByText(t("workspaceFinishSettings"));
    expect(note.getAttribute("aria-hidden")).toBe("true");
    expect(within(card()).getByRole("button", { name: "Change access" })).toBeTruthy();

    edit();
    expect(footerStatus().textContent).toMatch(/^Unsaved changes/);
    expect(within(card()).getByText(t("workspaceFinishSettings"))).toBe(note);
    expect(note.getAttribute("aria-hidden")).toBeNull();
    expect(within(card()).queryByRole("button", { name: "Change access" })).toBeNull();
  });
});

describe("the working-directory card", () => {
  const withRecord = (desktop: FakeDesktop, record: AgentWorkspace) =>
    desktop.set({ settings: { ...desktop.view.settings!, workspaces: new Map([[scout.id, record]]) } });
  const card = () => screen.getByRole("region", { name: "Working directory on this device" });

  it("raises to read/write only for full capability with the brask harness", async () => {
    inspect({ workspace: workspace({ harness: "codex" }) });
    await settle();
    fireEvent.click(button("Change access"));
    expect(within(dialog()).getAllByRole("radio")).toHaveLength(1);
    expect(within(dialog()).getByRole("radio", { name: "Read-only" })).toBeTruthy();
    expect((within(dialog()).getByRole("button", { name: "Confirm change" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(within(dialog()).getByRole("radio"));
    expect(within(dialog()).getByText(t("workspaceCodex"))).toBeTruthy();
    expect((within(dialog()).getByRole("button", { name: "Allow read-only access" }) as HTMLButtonElement).disabled).toBe(false);
  });

  it("always offers lowering a raised access to read-only", async () => {
    const { desktop } = inspect({ workspace: workspace({ path: "C:\\work\\scout", access: "workspace-full" }) });
    await settle();
    expect(within(card()).getByText(t("workspaceNoTools"))).toBeTruthy();
    expect(within(card()).queryByRole("button", { name: "Change access" })).toBeNull();
    fireEvent.click(within(card()).getByRole("button", { name: "Revoke file access" }));
    expect(within(dialog()).getByText(t("workspaceRevokeHint"))).toBeTruthy();
    desktop.changeWorkspaceAccess.mockImplementationOnce(async () => {
      withRecord(desktop, workspace({ path: "C:\\work\\scout", access: "read-only", revision: "8" }));
      return "";
    });
    fireEvent.click(within(dialog()).getByRole("button", { name: "Confirm revocation" }));
    await settle();
    expect(desktop.changeWorkspaceAccess.mock.calls[0]![2]).toBe("read-only");
    expect(within(card()).getByText("File access revoked.")).toBeTruthy();
    expect(within(card()).getByText("Configured file access: Not granted")).toBeTruthy();
    expect(within(card()).queryByRole("button", { name: "Revoke file access" })).toBeNull();
  });

  it("shows the new access only after the read-back confirms it", async () => {
    const { desktop } = inspect({ workspace: workspace() });
    await settle();
    const change = deferred<"">();
    desktop.changeWorkspaceAccess.mockReturnValueOnce(change.promise);
    fireEvent.click(button("Change access"));
    fireEvent.click(within(dialog()).getByRole("radio", { name: "Read-only" }));
    fireEvent.click(within(dialog()).getByRole("button", { name: "Allow read-only access" }));
    expect(within(card()).getByText("File access: Not granted")).toBeTruthy();
    // The store answered success but its read-back still shows the old record.
    await act(async () => change.resolve(""));
    expect(within(card()).getByText(t("workspaceUnconfirmed"))).toBeTruthy();
    expect(within(card()).getByRole("button", { name: "Refresh device status" })).toBeTruthy();
    expect(within(card()).queryByText("File access updated.")).toBeNull();

    desktop.changeWorkspaceAccess.mockImplementationOnce(async () => {
      withRecord(desktop, workspace({ access: "workspace-read", revision: "8" }));
      return "";
    });
    fireEvent.click(button("Change access"));
    fireEvent.click(within(dialog()).getByRole("radio", { name: "Read-only" }));
    fireEvent.click(within(dialog()).getByRole("button", { name: "Allow read-only access" }));
    await settle();
    expect(within(card()).getByText("File access updated.")).toBeTruthy();
    expect(within(card()).getByText("File access: Read-only")).toBeTruthy();
    // A result tied to a revision goes when the record moves on.
    act(() => withRecord(desktop, workspace({ access: "workspace-read", revision: "9" })));
    expect(within(card()).queryByText("File access updated.")).toBeNull();
  });

  it("asks to finish the settings edit first, and shows the store's refusal", async () => {
    const { desktop } = inspect({ workspace: workspace() });
    await settle();
    fireEvent.change(nameInput(), { target: { value: "Mine" } });
    expect(within(card()).getByText(t("workspaceFinishSettings"))).toBeTruthy();
    expect(within(card()).queryByRole("button", { name: "Change access" })).toBeNull();
    fireEvent.click(button("Discard changes"));
    desktop.changeWorkspaceAccess.mockResolvedValueOnce("workspaceRejected");
    fireEvent.click(button("Change access"));
    fireEvent.click(within(dialog()).getByRole("radio", { name: "Read/write" }));
    fireEvent.click(within(dialog()).getByRole("button", { name: "Allow read and write in this copy" }));
    await settle();
    expect(within(card()).getByText(t("workspaceRejected"))).toBeTruthy();
    fireEvent.click(within(card()).getByRole("button", { name: "Refresh device status" }));
    expect(desktop.refresh).toHaveBeenCalledWith(true);
    expect(within(card()).queryByText(t("workspaceRejected"))).toBeNull();
  });

  it("shows the directory offline without offering a change", async () => {
    inspect({ workspace: workspace({ access: "workspace-read" }), view: { synced: false } });
    await settle();
    expect(within(card()).getByText(t("workspaceOffline"))).toBeTruthy();
    expect(within(card()).getByText("Configured file access: Read-only")).toBeTruthy();
    expect(within(card()).queryByRole("button", { name: "Change access" })).toBeNull();
    expect(within(card()).getByRole("button", { name: "Refresh device status" })).toBeTruthy();
  });

  it("copies the path, and drops the result when the record changes", async () => {
    const writeText = vi.fn(async (_text: string) => {});
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    const { desktop } = inspect({ workspace: workspace() });
    await settle();
    fireEvent.click(within(card()).getByRole("button", { name: "Copy path" }));
    await settle();
    expect(writeText).toHaveBeenCalledWith(workspace().path);
    expect(within(card()).getByText("Copied.")).toBeTruthy();
    act(() => withRecord(desktop, workspace({ revision: "8" })));
    expect(within(card()).queryByText("Copied.")).toBeNull();
  });
});
