// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { renderInKit } from "../../components/testKit";
import { localeStorageKey, translator } from "../../i18n";
import type { InboxListing } from "../../model";
import type { PageName, ViewState } from "../../store";
import { AppRoot } from "./AppRoot";
import { startDesktop } from "./startDesktop";
import { inboxLabel } from "./TopNavigation";
import type { WorkspacePage } from "./workspacePages";
import { scriptedDesktop, type ScriptedDesktop } from "./testDesktop";

const revision = "a".repeat(64);
const signedOut = { ok: { revision: null, signing_out: false, version: "1.2.3" } };
const signedIn = { ok: { revision, signing_out: false, version: "1.2.3" } };

// Every page of the workspace, as a marker of which one shows.
const marker = (name: PageName): WorkspacePage => () => <p data-testid="page">{name}</p>;
const allPages: Record<PageName, WorkspacePage> = {
  home: marker("home"),
  topics: marker("topics"),
  dms: marker("dms"),
  contacts: marker("contacts"),
  devices: marker("devices"),
  inbox: marker("inbox"),
};

let hidden = false;

beforeEach(() => {
  vi.useFakeTimers();
  hidden = false;
  Object.defineProperty(document, "hidden", { configurable: true, get: () => hidden });
  window.localStorage.clear();
  window.history.replaceState(null, "", "/?orvek_document=7");
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

/** Lets the scripted answers and the state changes they cause settle. */
async function settle() {
  await act(async () => {
    for (let i = 0; i < 10; i += 1) await Promise.resolve();
  });
}

async function mount(desktop: ScriptedDesktop, pages: Partial<Record<PageName, WorkspacePage>> = allPages) {
  const view = renderInKit(<AppRoot desktop={desktop.store} pages={pages} />);
  await settle();
  return view;
}

/** A signed-in root with the given view state written over the store's. */
async function workspace(patch: Partial<ViewState> = {}, pages?: Partial<Record<PageName, WorkspacePage>>) {
  // Every read of the workspace waits, so the view shows only what the test sets.
  const desktop = scriptedDesktop({ session: signedIn, shell_ready: { ok: null } }, { hold: true });
  const view = await mount(desktop, pages);
  act(() => desktop.store.set(patch));
  return { desktop, view };
}

function listing(pendingCount: number): InboxListing {
  return { items: [], pendingCount };
}

describe("the page of each phase", () => {
  it("shows the session page while booting, then the sign-in page without a session", async () => {
    const desktop = scriptedDesktop({ session: { hold: true } });
    await mount(desktop);
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Opening your workspace…");
    expect(screen.queryByRole("navigation")).toBeNull();

    desktop.answer("session", signedOut);
    act(() => desktop.store.changeSession(undefined, "1.2.3"));
    await settle();
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Sign in to ORVEK");
    expect(screen.queryByRole("navigation")).toBeNull();
  });

  it("shows the top bar and the page of `page` in the workspace, and the session page while signing out", async () => {
    const { desktop } = await workspace({ page: "contacts" });
    expect(screen.getByRole("navigation", { name: "Workspace navigation" })).toBeTruthy();
    expect(screen.getByTestId("page").textContent).toBe("contacts");

    act(() => desktop.store.lockSignout(revision, "1.2.3"));
    expect(screen.queryByRole("navigation")).toBeNull();
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Sign-out not confirmed");
  });

  it("shows the banner only in the workspace and only with a notice", async () => {
    const { desktop } = await workspace();
    expect(screen.queryByRole("status")).toBeNull();
    act(() => desktop.store.set({ notice: "refreshFailed" }));
    expect(screen.getByRole("status").textContent).toBe("Sync didn’t finish. Try again later.");
    expect(screen.getByRole("status").closest(".workspace-notice")).toBeTruthy();
  });

  it("keeps the session page up until the first page of the workspace can show at once, loading it during a sign-in", async () => {
    let loaded = false;
    let loads = 0;
    let finish = () => {};
    const home: WorkspacePage = Object.assign(marker("home"), {
      load: () => {
        loads += 1;
        return new Promise<void>((resolve) => {
          finish = () => {
            loaded = true;
            resolve();
          };
        });
      },
      ready: () => loaded,
    });
    const desktop = scriptedDesktop({ session: signedOut, shell_ready: { ok: null } }, { hold: true });
    await mount(desktop, { ...allPages, home });
    expect(loads).toBe(0);
    act(() => desktop.store.set({ challenge: { code: "ABCD-EFGH", interval: 5, expires_in: 600, deadline: Date.now() + 600_000 } }));
    expect(loads).toBe(1);

    act(() => desktop.store.changeSession(revision, "1.2.3"));
    act(() => desktop.store.set({ notice: "refreshFailed" }));
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Opening your workspace…");
    expect(screen.queryByRole("navigation")).toBeNull();
    expect(screen.queryByTestId("page")).toBeNull();
    await act(async () => finish());
    await settle();
    expect(screen.getByTestId("page").textContent).toBe("home");
    expect(screen.getByRole("navigation", { name: "Workspace navigation" })).toBeTruthy();
    expect(screen.getByRole("status").textContent).toBe("Sync didn’t finish. Try again later.");
  });

  it("gives pages without a view no button and shows nothing for them", async () => {
    await workspace({ page: "topics" }, { home: allPages.home, inbox: allPages.inbox });
    const bar = screen.getByRole("navigation");
    expect(within(bar).queryByRole("button", { name: "Topics" })).toBeNull();
    expect(within(bar).getByRole("button", { name: "ORVEK · Dashboard" })).toBeTruthy();
    expect(within(bar).getByRole("button", { name: "Inbox" })).toBeTruthy();
    expect(screen.queryByTestId("page")).toBeNull();
  });
});

describe("the shell_ready report", () => {
  it("reports this document with no revision while booting, then with the session's revision, once each", async () => {
    const desktop = scriptedDesktop({ session: signedIn });
    await mount(desktop);
    act(() => desktop.store.set({ syncing: true }));
    act(() => desktop.store.set({ syncing: false }));
    const reports = desktop.sent.filter((request) => request.op === "shell_ready");
    expect(reports).toEqual([
      { op: "shell_ready", document: "7", revision: null },
      { op: "shell_ready", document: "7", revision },
    ]);
  });

  it("reports document 0 when the address has none", async () => {
    window.history.replaceState(null, "", "/");
    const desktop = scriptedDesktop({ session: { hold: true } });
    await mount(desktop);
    expect(desktop.sent[0]).toEqual({ op: "shell_ready", document: "0", revision: null });
  });
});

describe("the start before the first render", () => {
  it.each([
    // document hidden, sent before the render, sent once the mounted root has settled
    [false, ["shell_ready", "session"], ["shell_ready", "session", "shell_ready", "account"]],
    [true, ["shell_ready"], ["shell_ready"]],
  ])("hidden %s: sends %j first, and the root adds no second report or refresh", async (isHidden, before, after) => {
    hidden = isHidden;
    // The account read waits, so the refresh goes no further than it.
    const desktop = scriptedDesktop({ session: signedIn }, { hold: true });
    startDesktop(desktop.store);
    expect(desktop.sent[0]).toEqual({ op: "shell_ready", document: "7", revision: null });
    expect(desktop.ops()).toEqual(before);
    await mount(desktop);
    expect(desktop.ops()).toEqual(after);
  });
});

describe("the refresh tick", () => {
  it("refreshes at mount and every 8 seconds while visible, never while hidden, at once on focus or visibility", async () => {
    const desktop = scriptedDesktop({ session: signedOut });
    await mount(desktop);
    const sessions = () => desktop.ops().filter((op) => op === "session").length;
    expect(sessions()).toBe(1);

    await act(async () => vi.advanceTimersByTime(8_000));
    expect(sessions()).toBe(2);

    hidden = true;
    await act(async () => vi.advanceTimersByTime(16_000));
    document.dispatchEvent(new Event("visibilitychange"));
    await settle();
    expect(sessions()).toBe(2);

    hidden = false;
    document.dispatchEvent(new Event("visibilitychange"));
    await settle();
    expect(sessions()).toBe(3);
    window.dispatchEvent(new Event("focus"));
    await settle();
    expect(sessions()).toBe(4);
  });

  it("stops when the root unmounts", async () => {
    const desktop = scriptedDesktop({ session: signedOut });
    const view = await mount(desktop);
    view.unmount();
    const before = desktop.sent.length;
    await act(async () => vi.advanceTimersByTime(24_000));
    window.dispatchEvent(new Event("focus"));
    expect(desktop.sent.length).toBe(before);
  });
});

describe("the language", () => {
  it("stores the first language at once, re-renders every text on a change, and stores a repeated choice", async () => {
    const desktop = scriptedDesktop({ session: signedOut });
    await mount(desktop);
    expect(window.localStorage.getItem(localeStorageKey)).toBe("en");
    expect(document.documentElement.lang).toBe("en");

    const select = screen.getByRole("combobox", { name: "Language" });
    fireEvent.change(select, { target: { value: "zh-CN" } });
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("登录 ORVEK");
    expect(document.documentElement.lang).toBe("zh-CN");
    expect(screen.getByRole("combobox", { name: "语言" })).toBeTruthy();
    expect(window.localStorage.getItem(localeStorageKey)).toBe("zh-CN");

    window.localStorage.removeItem(localeStorageKey);
    fireEvent.change(screen.getByRole("combobox", { name: "语言" }), { target: { value: "zh-CN" } });
    expect(window.localStorage.getItem(localeStorageKey)).toBe("zh-CN");
  });
});

describe("TopNavigation", () => {
  it("marks the current page on its button and its list item", async () => {
    await workspace({ page: "dms" });
    const bar = screen.getByRole("navigation");
    const current = within(bar).getByRole("button", { name: "Direct messages" });
    expect(current.getAttribute("aria-current")).toBe("page");
    expect(current.closest("li")?.getAttribute("data-selected")).toBe("true");
    for (const name of ["ORVEK · Dashboard", "Topics", "Contacts", "Devices", "Inbox"]) {
      expect(within(bar).getByRole("button", { name: new RegExp(`^${name}`) }).hasAttribute("aria-current")).toBe(false);
    }
  });

  it.each<[number, string, string | null]>([
    [0, "Inbox", null],
    [1, "Inbox · 1 pending request", "1"],
    [99, "Inbox · 99 pending requests", "99"],
    [1234, "Inbox · 1,234 pending requests", "99+"],
  ])("with %i pending the inbox button is named %j with the badge %j", async (pending, name, badge) => {
    await workspace({ inbox: { data: listing(pending), cursors: [] } });
    const button = screen.getByRole("button", { name });
    expect(button.textContent).toBe(`Inbox${badge ?? ""}`);
    expect(button.querySelector(".kit-badge")?.textContent ?? null).toBe(badge);
  });

  it("writes the pending count with the locale's digit grouping", () => {
    expect(inboxLabel(1234, translator("zh-CN"), "zh-CN")).toBe("收件箱 · 1,234 条待回复请求");
    expect(inboxLabel(1, translator("zh-CN"), "zh-CN")).toBe("收件箱 · 1 条待回复请求");
    expect(inboxLabel(0, translator("en"), "en")).toBe("Inbox");
  });

  it.each([
    [null, false],
    [0, false],
    [3, true],
  ])("with unread %s shows the unread mark: %s", async (unread, shown) => {
    await workspace({ unread });
    const mark = screen.queryByRole("img", { name: "You have unread conversations" });
    expect(mark !== null).toBe(shown);
    if (mark) expect(mark.closest("li")?.className).toBe("logo-control");
  });

  it("names the refresh button by the sync state and the online state, busy only during an explicit refresh", async () => {
    const { desktop } = await workspace();
    expect(screen.getByRole("button", { name: "Refresh · Offline" }).hasAttribute("disabled")).toBe(false);
    act(() => desktop.store.set({ synced: true }));
    expect(screen.getByRole("button", { name: "Refresh · Online" })).toBeTruthy();
    act(() => desktop.store.set({ syncing: true }));
    const busy = screen.getByRole("button", { name: "Refreshing… · Online" });
    expect(busy.hasAttribute("disabled")).toBe(true);
    expect(busy.getAttribute("aria-busy")).toBe("true");
  });

  it("a click on refresh asks for an explicit refresh", async () => {
    const { desktop } = await workspace();
    const refresh = vi.spyOn(desktop.store, "refresh");
    fireEvent.click(screen.getByRole("button", { name: "Refresh · Offline" }));
    expect(refresh).toHaveBeenCalledWith(true);
  });
});

describe("the leave guard", () => {
  function GuardedDevices({ leaveDevice }: Parameters<WorkspacePage>[0]) {
    leaveDevice.current = guard;
    return <p data-testid="page">devices</p>;
  }
  const guard = vi.fn();

  beforeEach(() => guard.mockReset());

  it("navigates directly without a guard", async () => {
    const { desktop } = await workspace({ page: "home" });
    const navigate = vi.spyOn(desktop.store, "navigate");
    fireEvent.click(screen.getByRole("button", { name: "Topics" }));
    expect(navigate).toHaveBeenCalledWith("topics");
  });

  it("hands a change of page to the guard with the clicked button, and the guard decides when to go on", async () => {
    const { desktop } = await workspace({ page: "devices" }, { ...allPages, devices: GuardedDevices });
    const navigate = vi.spyOn(desktop.store, "navigate");
    const inbox = screen.getByRole("button", { name: "Inbox" });
    fireEvent.click(inbox);
    expect(navigate).not.toHaveBeenCalled();
    expect(guard).toHaveBeenCalledOnce();
    const [proceed, trigger] = guard.mock.calls[0]!;
    expect(trigger).toBe(inbox);
    proceed();
    expect(navigate).toHaveBeenCalledWith("inbox");
  });

  it("leaves a click on the current page to navigate, without asking the guard", async () => {
    const { desktop } = await workspace({ page: "devices" }, { ...allPages, devices: GuardedDevices });
    const navigate = vi.spyOn(desktop.store, "navigate");
    fireEvent.click(screen.getByRole("button", { name: "Devices" }));
    expect(guard).not.toHaveBeenCalled();
    expect(navigate).toHaveBeenCalledWith("devices");
  });
});
