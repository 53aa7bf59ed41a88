// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { renderInKit } from "../../components/testKit";
import { formatClock, translator } from "../../i18n";
import type { TextKey } from "../../i18n";
import type { DesktopStore, ViewState } from "../../store";
import { useDesktopView } from "../../store";
import { scriptedDesktop, type Answer, type ScriptedDesktop } from "../shell/testDesktop";
import { LoginPage } from "./LoginPage";
import { SessionPage, sessionTexts } from "./SessionPage";

const t = translator("en");
const grant = { ok: { code: "WXYZ-2345", interval: 5, expires_in: 600 } };
const pending: Answer = { err: { status: 400, code: "authorization_pending" } };

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date("2026-03-01T10:00:00Z"));
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

async function settle() {
  await act(async () => {
    for (let i = 0; i < 10; i += 1) await Promise.resolve();
  });
}

function Page({ desktop, kind }: { desktop: DesktopStore; kind: "login" | "session" }) {
  const view = useDesktopView(desktop);
  const props = { desktop, view, t, locale: "en" as const, chooseLocale: () => {} };
  return kind === "login" ? <LoginPage {...props} /> : <SessionPage {...props} />;
}

/** A signed-out store on the sign-in page. */
async function signInPage(answers: Record<string, Answer | Answer[]> = {}): Promise<ScriptedDesktop> {
  const desktop = scriptedDesktop({ begin_login: grant, poll_login: pending, ...answers });
  desktop.store.changeSession(undefined, "1.2.3");
  renderInKit(<Page desktop={desktop.store} kind="login" />);
  await settle();
  return desktop;
}

async function askForCode() {
  fireEvent.click(screen.getByRole("button", { name: "Get sign-in code" }));
  await settle();
}

async function getCode(desktop: ScriptedDesktop) {
  await askForCode();
  expect(screen.getByText("WXYZ-2345")).toBeTruthy();
  return desktop;
}

const polls = (desktop: ScriptedDesktop) => desktop.ops().filter((op) => op === "poll_login").length;

async function advance(ms: number) {
  await act(async () => {
    vi.advanceTimersByTime(ms);
  });
  await settle();
}

describe("the sign-in page before a code", () => {
  it("introduces sign-in, shows the version, and takes the focus", async () => {
    await signInPage();
    const heading = screen.getByRole("heading", { level: 1, name: "Sign in to ORVEK" });
    expect(document.activeElement).toBe(heading);
    expect(screen.getByText(t("loginIntro"))).toBeTruthy();
    expect(screen.getByText("1.2.3").tagName).toBe("CODE");
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("is busy while the code is being fetched", async () => {
    const desktop = await signInPage({ begin_login: { hold: true } });
    fireEvent.click(screen.getByRole("button", { name: "Get sign-in code" }));
    await settle();
    expect(desktop.ops()).toContain("begin_login");
    expect(screen.getByRole("button", { name: /Get sign-in code/ }).getAttribute("aria-busy")).toBe("true");
    expect(screen.getByRole("status").textContent).toBe(t("gettingCode"));
  });

  it.each<[string, Answer, string, boolean]>([
    ["an unreachable runtime", { err: { status: 503, code: "daemon_unavailable" } }, t("codeUnavailable"), true],
    ["an old runtime", { err: { status: 503, code: "daemon_update_required" } }, t("updateRequired"), false],
    ["a code that breaks the rules", { ok: { code: "X", interval: 0, expires_in: 600 } }, t("codeUnavailable"), true],
  ])("after %s shows its notice, with the help line only for the runtime", async (_, answer, notice, help) => {
    await signInPage({ begin_login: answer });
    await askForCode();
    expect(screen.getByRole("status").textContent).toBe(notice);
    expect(screen.queryByText(t("runtimeCheckHelp")) !== null).toBe(help);
    expect(screen.queryByRole("button", { name: "Copy device code" })).toBeNull();
  });
});

describe("the sign-in page with a code", () => {
  it("shows the code, its deadline, the waiting notice, and moves the focus to its heading", async () => {
    const desktop = await getCode(await signInPage());
    const heading = screen.getByRole("heading", { level: 1, name: t("approveDevice") });
    expect(document.activeElement).toBe(heading);
    const deadline = formatClock(Date.now() + 600_000, "en");
    expect(screen.getByText(`${t("codeExpiresAt")} ${deadline}`)).toBeTruthy();
    expect(screen.getByRole("status").textContent).toBe(t("waiting"));
    expect(polls(desktop)).toBe(0);
  });

  it("polls first one interval after the code shows, then an interval after each answer", async () => {
    const desktop = await getCode(await signInPage());
    await advance(4_999);
    expect(polls(desktop)).toBe(0);
    await advance(1);
    expect(polls(desktop)).toBe(1);
    await advance(4_999);
    expect(polls(desktop)).toBe(1);
    await advance(1);
    expect(polls(desktop)).toBe(2);
  });

  it("restarts the wait with the longer interval after slow_down", async () => {
    const desktop = await getCode(await signInPage({ poll_login: [{ err: { status: 400, code: "slow_down" } }, pending] }));
    await advance(5_000);
    expect(polls(desktop)).toBe(1);
    expect(desktop.store.get().challenge?.interval).toBe(10);
    await advance(9_999);
    expect(polls(desktop)).toBe(1);
    await advance(1);
    expect(polls(desktop)).toBe(2);
  });

  it("waits no longer than the deadline, then shows the expired form without asking the runtime", async () => {
    const desktop = await getCode(await signInPage({ begin_login: { ok: { code: "WXYZ-2345", interval: 5, expires_in: 7 } } }));
    await advance(5_000);
    expect(polls(desktop)).toBe(1);
    await advance(2_000);
    expect(polls(desktop)).toBe(1);
    const heading = screen.getByRole("heading", { level: 1, name: t("approvalExpired") });
    expect(document.activeElement).toBe(heading);
    expect(screen.getByText(t("codeExpired"))).toBeTruthy();
    expect(screen.queryByRole("status")).toBeNull();
    expect(screen.getByRole("button", { name: t("getNewCode") })).toBeTruthy();
    await advance(60_000);
    expect(polls(desktop)).toBe(1);
  });

  it("shows the expired form when the runtime says the code is gone", async () => {
    const desktop = await getCode(await signInPage({ poll_login: { err: { status: 400, code: "expired_token" } } }));
    await advance(5_000);
    expect(screen.getByRole("heading", { level: 1, name: t("approvalExpired") })).toBeTruthy();
    await advance(30_000);
    expect(polls(desktop)).toBe(1);
  });

  it("stops polling when the page unmounts or the code is cancelled", async () => {
    const desktop = await getCode(await signInPage());
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    await settle();
    expect(desktop.ops()).toContain("cancel_login");
    expect(screen.getByRole("heading", { level: 1, name: "Sign in to ORVEK" })).toBeTruthy();
    await advance(30_000);
    expect(polls(desktop)).toBe(0);
  });

  it.each([
    [true, "Copied."],
    [false, t("copyFailed")],
  ])("a copy that succeeds (%s) says %j", async (works, said) => {
    const writeText = vi.fn(() => (works ? Promise.resolve() : Promise.reject(new Error("denied"))));
    vi.stubGlobal("navigator", { ...navigator, clipboard: { writeText } });
    await getCode(await signInPage());
    fireEvent.click(screen.getByRole("button", { name: "Copy device code" }));
    await settle();
    expect(writeText).toHaveBeenCalledWith("WXYZ-2345");
    const notices = screen.getAllByRole("status").map((element) => element.textContent);
    expect(notices).toEqual([t("waiting"), said]);
  });

  it("ignores a copy that settles after the code changed", async () => {
    let finish: () => void = () => {};
    vi.stubGlobal("navigator", { ...navigator, clipboard: { writeText: () => new Promise<void>((done) => (finish = done)) } });
    const desktop = await getCode(await signInPage());
    fireEvent.click(screen.getByRole("button", { name: "Copy device code" }));
    act(() => {
      const shown = desktop.store.get().challenge!;
      desktop.store.set({ challenge: { ...shown, interval: 10 } });
    });
    finish();
    await settle();
    expect(screen.getAllByRole("status").map((element) => element.textContent)).toEqual([t("waiting")]);
  });

  it("is busy while the browser opens, usable again after, and shows a failure in place of the waiting text", async () => {
    let fail: (error: unknown) => void = () => {};
    await getCode(await signInPage({ open_login: { later: () => new Promise((_, reject) => (fail = reject)) } }));
    fireEvent.click(screen.getByRole("button", { name: "Open approval in browser" }));
    const busy = screen.getByRole("button", { name: /Opening browser…/ });
    expect(busy.getAttribute("aria-busy")).toBe("true");
    await act(async () => fail({ status: 500, code: "browser_unavailable" }));
    await settle();
    const again = screen.getByRole("button", { name: "Open approval in browser" });
    expect(again.hasAttribute("aria-busy")).toBe(false);
    expect(screen.getByRole("status").textContent).toBe(t("browserUnavailable"));
  });
});

describe("the session page", () => {
  it.each<[Partial<ViewState>, TextKey, TextKey | undefined]>([
    [{ phase: "boot" }, "loading", undefined],
    [{ phase: "boot", notice: "sessionUnavailable" }, "sessionUnavailable", "sessionRecovery"],
    [{ phase: "signout", notice: "signingOut" }, "signingOut", "signingOutHelp"],
    [{ phase: "signout", notice: "logoutUnconfirmed" }, "signOutPending", "signOutRecovery"],
    [{ phase: "signout", notice: "updateRequired" }, "updateRequired", "signOutRecovery"],
    [{ phase: "signout" }, "signOutPending", "signOutRecovery"],
  ])("%o shows %s and %s", (view, heading, description) => {
    expect(sessionTexts({ phase: "boot", ...view })).toEqual({ heading, description });
  });

  it("checks the sign-in again from a failed session read, busy until the check ends", async () => {
    const desktop = scriptedDesktop({ session: { hold: true } });
    desktop.store.set({ notice: "sessionUnavailable" });
    renderInKit(<Page desktop={desktop.store} kind="session" />);
    expect(document.activeElement).toBe(screen.getByRole("heading", { level: 1, name: t("sessionUnavailable") }));
    expect(screen.getByText(t("runtimeCheckHelp"))).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: t("checkSignIn") }));
    await settle();
    expect(desktop.ops()).toEqual(["session"]);
    expect(screen.getByRole("button", { name: /Checking sign-in…/ }).getAttribute("aria-busy")).toBe("true");
  });

  it("retries a sign-out that was not confirmed, and offers nothing while one runs", async () => {
    const desktop = scriptedDesktop({ logout: { hold: true }, session: { hold: true } });
    desktop.store.lockSignout("b".repeat(64), "1.2.3");
    renderInKit(<Page desktop={desktop.store} kind="session" />);
    fireEvent.click(screen.getByRole("button", { name: t("retrySignOut") }));
    await settle();
    expect(desktop.sent).toContainEqual({ op: "logout", revision: "b".repeat(64) });
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe(t("signingOut"));
    expect(screen.queryByRole("button")).toBeNull();
  });

  it("offers no help line when the runtime needs an update", async () => {
    const desktop = scriptedDesktop();
    desktop.store.lockSignout("b".repeat(64), "1.2.3");
    desktop.store.set({ notice: "updateRequired" });
    renderInKit(<Page desktop={desktop.store} kind="session" />);
    expect(screen.getByRole("button", { name: t("retrySignOut") })).toBeTruthy();
    expect(screen.queryByText(t("runtimeCheckHelp"))).toBeNull();
  });
});
