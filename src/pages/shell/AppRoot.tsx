import { lazy, Suspense, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { Notice } from "../../components";
import { initialLocale, saveLocale, translator, type Locale } from "../../i18n";
import { useDesktopView, type DesktopStore, type PageName } from "../../store";
import { AppShell, HStack } from "../../ui";
import { LoginPage } from "../signin/LoginPage";
import { SessionPage } from "../signin/SessionPage";
import { documentNumber } from "./documentNumber";
import type { LeaveGuard } from "./leaveGuard";
import { useRefreshTick } from "./useRefreshTick";
import { workspacePages, type WorkspacePage } from "./workspacePages";

// The top bar loads with the first screen of the workspace, like its pages:
// the sign-in page needs neither.
const TopNavigation = lazy(() => import("./TopNavigation").then((module) => ({ default: module.TopNavigation })));

export interface AppRootProps {
  desktop: DesktopStore;
  /** The pages of the workspace; the application's own by default. */
  pages?: Partial<Record<PageName, WorkspacePage>>;
}

/**
 * The application root: follows the store, keeps the language, drives the
 * background refresh, tells the native side which session this document
 * shows, and chooses the page of the current phase.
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

  const props = { desktop, view, t, locale, chooseLocale };
  if (view.phase === "boot" || view.phase === "signout") {
    return (
      <AppShell variant="surface" contentPadding={0}>
        <SessionPage {...props} />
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
