import { use, type ComponentType, type ReactNode } from "react";

/** A part of the page whose module can be loaded before it is first shown. */
export interface Preloadable {
  /** Starts loading the module (once); settles when it has loaded or failed. */
  load(): Promise<void>;
  /** Whether the module has loaded or failed: showing the part waits for nothing. */
  ready(): boolean;
}

/** A component whose module loads on demand, or ahead of time through `load`. */
export type Loadable<P> = ((props: P) => ReactNode) & Preloadable;

/**
 * Like `lazy`, but a component whose module has been loaded renders at once:
 * `lazy` waits for its promise even then, leaving its Suspense boundary to
 * show the fallback (nothing) for a frame. Until the module is there the
 * component suspends, so it still stands inside a Suspense boundary.
 */
export function loadable<P extends object>(importComponent: () => Promise<ComponentType<P>>): Loadable<P> {
  let component: ComponentType<P> | undefined;
  let settled = false;
  let loading: Promise<ComponentType<P>> | undefined;
  const start = () =>
    (loading ??= importComponent().then(
      (loaded) => {
        component = loaded;
        settled = true;
        return loaded;
      },
      (failure: unknown) => {
        settled = true;
        throw failure;
      },
    ));
  function Loaded(props: P) {
    const Component = component ?? use(start());
    return <Component {...props} />;
  }
  return Object.assign(Loaded, {
    load: () =>
      start().then(
        () => undefined,
        () => undefined,
      ),
    ready: () => settled,
  });
}

/** Whether every part is ready to show; a part that is not preloadable always is. */
export function allReady(parts: readonly (Partial<Preloadable> | undefined)[]): boolean {
  return parts.every((part) => part?.ready === undefined || part.ready());
}

/** Loads every preloadable part; settles when all have loaded or failed. */
export async function loadAll(parts: readonly (Partial<Preloadable> | undefined)[]): Promise<void> {
  await Promise.all(parts.map((part) => part?.load?.() ?? Promise.resolve()));
}
