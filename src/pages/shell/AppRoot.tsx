import { Suspense, useCallback, useEffect, useLayoutEffect, useMemo, useReducer, useRef, useState } from "react";
import { Notice } from "../../components";
import { initialLocale, saveLocale, translator, type Locale } from "../../i18n";
import { useDesktopView, type DesktopStore, type PageName } from "../../store";
import { AppShell, HStack } from "../../ui";
import { LoginPage } from "../signin/LoginPage";
import { SessionPage } from "../signin/SessionPage";
import { documentNumber } from "./documentNumber";
import type { LeaveGuard } from "./leaveGuard";
import { allReady, loadAll, loadable } from "./loadable";
import { useRefreshTick } from "./useRefreshTick";
import { workspacePages, type WorkspacePage } from "./workspacePages";

// The top bar loads with the first screen of the workspace, like its pages:
// the sign-in page needs neither.
const TopNavigation = loadable(() => import("./TopNavigation").then((module) => module.TopNavigation));

/**
 * Whether the first screen of the workspace (the top bar and the page
 * `page`) can show at once. Its modules load while the person waits for
 * the approval of a sign-in code, and when the workspace is to show; until
 * they are there the root keeps showing the session page, so that the
 * window never paints the workspace's empty frame.
 */
function useWorkspaceReady(
  pages: Partial<Record<PageName, WorkspacePage>>,
  page: PageName,
  wanted: boolean,
): boolean {
  const parts = [TopNavigation, pages[page]];
  const ready = allReady(parts);
  const [, loaded] = useReducer((count: number) => count + 1, 0);
  useEffect(() => {
    if (!wanted || ready) return;
    let current = true;
    void loadAll([TopNavigation, pages[page]]).then(() => {
      if (current) loaded();
    });
    return () => {
      current = false;
    };
  }, [pages, page, wanted, ready]);
  return ready;
}

export interface AppRootProps {
  desktop: DesktopStore;
  /** The pages of the workspace; the application's own by default. */
  pages?: Partial<Record<PageName, WorkspacePage>>;
}

/**
 * The application root: follows the store (every change but one of the
 * drafts alone, which only the views that show drafts follow), keeps the
 * language, drives the background refresh, tells the native side which
 * session this document shows, and chooses the page of the current phase.
 */
export function AppRoot({ desktop, pages = workspacePages }: AppRootProps) {
  const view = useDesktopView(desktop);
  const [locale, setLocale] = useState<Locale>(initialLocale);
  const leaveDevice = useRef<LeaveGuard | null>(null);
  const t = useMemo(() => translator(locale), [locale]);

  // Before the browser paints, so the native side hears of a state as soon
  // as it is on screen; the store sends only a new pair of document and
  // revision.
  useLayoutEffect(() => {
    desktop.shellReady(view, documentNumber());
  }, [desktop, view]);

  // The first language, even one taken from the browser, is stored at once,
  // and so is every later one.
  useEffect(() => {
    saveLocale(locale);
  }, [locale]);
  // Choosing the language already shown stores it again all the same.
  const chooseLocale = useCallback((next: Locale) => {
    saveLocale(next);
    setLocale(next);
  }, []);

  useRefreshTick(desktop);
  const workspaceReady = useWorkspaceReady(pages, view.page, view.phase === "workspace" || view.challenge !== undefined);

  const props = { desktop, view, t, locale, chooseLocale };
  if (view.phase === "boot" || view.phase === "signout" || (view.phase === "workspace" && !workspaceReady)) {
    // While the workspace loads, the session page shows as it does while
    // the session opens: a notice of the workspace waits for its banner.
    const shown = view.phase === "workspace" ? { ...view, notice: undefined } : view;
    return (
      <AppShell variant="surface" contentPadding={0}>
        <SessionPage {...props} view={shown} />
      </AppShell>
    );
  }
  if (view.phase !== "workspace") {
    return (
      <AppShell variant="surface" contentPadding={0}>
        <LoginPage {...props} />
      </AppShell>
    );
  }
  const Page = pages[view.page];
  const banner = view.notice ? (
    <HStack className="workspace-notice" paddingInline={4}>
      <Notice>{t(view.notice)}</Notice>
    </HStack>
  ) : undefined;
  return (
    <AppShell
      variant="surface"
      contentPadding={0}
      topNav={
        <Suspense fallback={null}>
          <TopNavigation
            desktop={desktop}
            view={view}
            t={t}
            locale={locale}
            leaveDevice={leaveDevice}
            hasPage={(name) => pages[name] !== undefined}
          />
        </Suspense>
      }
      banner={banner}
    >
      <Suspense fallback={null}>{Page && <Page {...props} leaveDevice={leaveDevice} />}</Suspense>
    </AppShell>
  );
}
