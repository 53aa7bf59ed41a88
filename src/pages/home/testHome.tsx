// Renders the dashboard over a real store whose send function a test scripts.

import { useState } from "react";
import { renderInKit } from "../../components/testKit";
import { translator, type Locale } from "../../i18n";
import { DesktopStore, useDesktopView, type DesktopRequest, type ViewPatch } from "../../store";
import { HomeOverview } from "./HomeOverview";

export type Answer = (request: DesktopRequest) => Promise<unknown>;

/** A store signed in to a session, on page home, with the given view fields. */
export function signedInStore(answer: Answer, patch: ViewPatch = {}): { store: DesktopStore; sent: DesktopRequest[] } {
  const sent: DesktopRequest[] = [];
  const memory = new Map<string, string>();
  const storage = {
    getItem: (key: string) => memory.get(key) ?? null,
    setItem: (key: string, value: string) => void memory.set(key, value),
    removeItem: (key: string) => void memory.delete(key),
  };
  const store = new DesktopStore((request) => {
    sent.push(request);
    return answer(request);
  }, storage);
  store.changeSession("rev-1", "1.4.2");
  store.set(patch);
  return { store, sent };
}

function Home({ store, initialLocale }: { store: DesktopStore; initialLocale: Locale }) {
  const view = useDesktopView(store);
  const [locale, setLocale] = useState<Locale>(initialLocale);
  return <HomeOverview desktop={store} view={view} t={translator(locale)} locale={locale} chooseLocale={setLocale} />;
}

export function renderHome(store: DesktopStore, locale: Locale = "en") {
  return renderInKit(<Home store={store} initialLocale={locale} />);
}

/** An answer that never settles: the request stays in flight. */
export const never = () => new Promise<never>(() => {});
