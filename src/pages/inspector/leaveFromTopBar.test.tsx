// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { renderInKit } from "../../components/testKit";
import type { PageName } from "../../store";
import { ContactsPage } from "../people/ContactsPage";
import { DevicesPage } from "../people/DevicesPage";
import { AppRoot } from "../shell/AppRoot";
// The top bar, loaded up front too (the application loads it with the first
// workspace screen), so it shows once the root settles.
import "../shell/TopNavigation";
import type { WorkspacePage } from "../shell/workspacePages";
import { scriptedDesktop } from "../shell/testDesktop";
import { NOW, agent, overview, settingsRecord } from "../people/testFixtures";

// The two pages themselves, loaded up front (the application loads them on demand).
const pages: Partial<Record<PageName, WorkspacePage>> = {
  contacts: ({ desktop, view, t, locale }) => <ContactsPage desktop={desktop} view={view} t={t} locale={locale} />,
  devices: ({ desktop, view, t, leaveDevice }) => <DevicesPage desktop={desktop} view={view} t={t} leaveDevice={leaveDevice} />,
};

const signedIn = { ok: { revision: "b".repeat(64), signing_out: false, version: "1.2.3" } };
const scout = agent(1);

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
  window.localStorage.clear();
  window.history.replaceState(null, "", "/?orvek_document=3");
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

async function settle() {
  await act(async () => {
    for (let i = 0; i < 10; i += 1) await Promise.resolve();
  });
}

/** The whole application on the devices page with one agent's inspector open. */
async function inspectorInTheShell() {
  // Every read but the session waits, so the view holds only what is set here.
  const desktop = scriptedDesktop({ session: signedIn, shell_ready: { ok: null } }, { hold: true });
  // The page change itself is the store's; here it only records where to.
  vi.spyOn(desktop.store, "navigate").mockImplementation((target) => desktop.store.set({ page: target }));
  renderInKit(<AppRoot desktop={desktop.store} pages={pages} />);
  await settle();
  act(() =>
    desktop.store.set({
      page: "devices",
      devices: [scout],
      loaded: { devices: true },
      selected: { device: scout.id },
      settings: overview([[scout.id, settingsRecord()]]),
    }),
  );
  return desktop;
}

const topBar = () => within(screen.getByRole("navigation", { name: "Workspace navigation" }));
const page = () => document.querySelector("main")?.className;

describe("leaving the inspector from the top bar", () => {
  it("asks before unsaved settings are dropped, and goes on only when told", async () => {
    const desktop = await inspectorInTheShell();
    fireEvent.change(screen.getByRole("textbox", { name: "Agent name" }), { target: { value: "Scout 2" } });

    const contacts = topBar().getByRole("button", { name: "Contacts" });
    fireEvent.click(contacts);
    expect(screen.getByRole("dialog").textContent).toContain("Leave without saving?");
    expect(document.activeElement).toBe(contacts);
    expect(desktop.store.get().page).toBe("devices");

    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Cancel" }));
    expect(desktop.store.get().page).toBe("devices");
    expect((screen.getByRole("textbox", { name: "Agent name" }) as HTMLInputElement).value).toBe("Scout 2");

    fireEvent.click(contacts);
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Discard and leave" }));
    expect(desktop.store.navigate).toHaveBeenCalledTimes(1);
    expect(desktop.store.get().page).toBe("contacts");
    expect(page()).toBe("directory-page");
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Contacts");
  });

  it("lets the top bar go at once without unsaved settings, and frees the guard after", async () => {
    const desktop = await inspectorInTheShell();
    fireEvent.click(topBar().getByRole("button", { name: "Contacts" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(desktop.store.get().page).toBe("contacts");

    // Back on the devices list, with no inspector, nothing guards the way out.
    act(() => desktop.store.set({ page: "devices", selected: {} }));
    fireEvent.click(topBar().getByRole("button", { name: "Contacts" }));
    expect(desktop.store.get().page).toBe("contacts");
  });
});
