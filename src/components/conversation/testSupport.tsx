// What the conversation views' tests share: a stand-in store whose view
// state the test drives, record builders, and the layout and observers that
// jsdom lacks (every row is 100 pixels high; the timeline shows 300).

import { useSyncExternalStore, type ReactNode } from "react";
import { vi } from "vitest";
import type { Room, TimelineMessage } from "../../model";
import { initialViewState, type ViewPatch, type ViewState } from "../../store";

export function hexId(prefix: string, n: number): string {
  return `${prefix}_${n.toString(16).padStart(32, "0")}`;
}

export const ACCOUNT = { id: hexId("usr", 1), name: "Mia Chen" };
export const AGENT = hexId("agtc", 7);

export function dmRoom(n: number, overrides: Partial<Room> = {}): Room {
  return {
    kind: "dm",
    id: hexId("conv", n),
    conversation: hexId("conv", n),
    name: `Room ${n}`,
    system: false,
    canSend: true,
    activity: 0,
    presence: "unknown",
    readThrough: 0,
    unread: 0,
    revision: 1,
    user: hexId("usr", 100 + n),
    ...overrides,
  };
}

export function agentRoom(n: number, overrides: Partial<Room> = {}): Room {
  const { user: _user, ...room } = dmRoom(n);
  return { ...room, agent: AGENT, name: `Helper ${n}`, presence: "online", membershipSince: "2024-01-01T00:00:00Z", ...overrides };
}

export function message(sequence: number, overrides: Partial<TimelineMessage> = {}): TimelineMessage {
  return {
    id: hexId("msg", sequence),
    sequence,
    actorName: "Ann",
    actorType: "human",
    owner: "Ann",
    actor: hexId("usr", 2),
    text: `message ${sequence}`,
    quote: false,
    answered: false,
    date: Date.UTC(2024, 2, 5, 10, 20),
    ...overrides,
  };
}

export function messages(first: number, last: number): TimelineMessage[] {
  const rows: TimelineMessage[] = [];
  for (let sequence = first; sequence <= last; sequence += 1) rows.push(message(sequence));
  return rows;
}

/** The store methods the views call, recorded; the view state is the test's. */
export function fakeStore(initial: ViewPatch = {}) {
  let view: ViewState = { ...initialViewState("1.0.0", "workspace"), account: ACCOUNT, ...initial } as ViewState;
  const listeners = new Set<() => void>();
  const store = {
    get: () => view,
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    set(patch: ViewPatch) {
      view = { ...view, ...patch } as ViewState;
      for (const listener of listeners) listener();
    },
    select: vi.fn((_kind: "dm" | "topic", id?: string) => {
      store.set({ page: "dms", selected: { ...view.selected, dm: id } });
    }),
    refresh: vi.fn(async (_explicit?: boolean) => {}),
    refreshPreparations: vi.fn(async (_room: Room) => {}),
    markRead: vi.fn(async (_room: Room, _sequence: number) => true),
    editDraft: vi.fn(),
    send: vi.fn(async (_room: Room, _resend?: boolean) => {}),
    checkDraft: vi.fn(async (_room: Room) => {}),
    discardDraft: vi.fn(),
    confirmResend: vi.fn(),
    useKeptText: vi.fn((_key: string) => {}),
    discardKeptText: vi.fn((_key: string) => {}),
    refreshInbox: vi.fn((_direction?: "next" | "previous") => undefined as Promise<void> | undefined),
    openInboxSource: vi.fn(async (_target: { topic: string; id: string }) => {}),
  };
  return store;
}

export type FakeStore = ReturnType<typeof fakeStore>;

/** Renders a view of the store's current state and follows its changes. */
export function Live({ store, children }: { store: FakeStore; children: (view: ViewState) => ReactNode }) {
  const view = useSyncExternalStore(store.subscribe, store.get);
  return <>{children(view)}</>;
}

export const ROW_HEIGHT = 100;
export const BAND_HEIGHT = 300;
/** The timeline's height now: a test shrinks it as a growing composer would. */
let band = BAND_HEIGHT;

function box(top: number, height: number): DOMRect {
  return { top, bottom: top + height, height, left: 0, right: 400, width: 400, x: 0, y: top, toJSON: () => ({}) } as DOMRect;
}

const scrollTops = new WeakMap<Element, number>();

/**
 * Lays timelines out: a `.timeline` is a 300-pixel band whose `.message-row`
 * children are 100 pixels each, moved by its scroll position (clamped like a
 * browser's). Returns a counter of layout reads and the undo.
 */
export function installTimelineLayout() {
  const reads = { count: 0 };
  const proto = HTMLElement.prototype;
  const isTimeline = (element: Element) => element.classList.contains("timeline");
  // Extra height of the last row, as when its text renders late.
  let lastRowGrowth = 0;
  const content = (element: Element) => element.children.length * ROW_HEIGHT + lastRowGrowth;
  Object.defineProperty(proto, "getBoundingClientRect", {
    configurable: true,
    value(this: HTMLElement) {
      reads.count += 1;
      if (isTimeline(this)) return box(0, band);
      const list = this.parentElement;
      if (this.classList.contains("message-row") && list && isTimeline(list)) {
        const index = [...list.children].indexOf(this);
        return box(index * ROW_HEIGHT - list.scrollTop, ROW_HEIGHT);
      }
      return box(0, 0);
    },
  });
  Object.defineProperty(proto, "scrollHeight", {
    configurable: true,
    get(this: HTMLElement) {
      return isTimeline(this) ? Math.max(content(this), band) : 0;
    },
  });
  Object.defineProperty(proto, "clientHeight", {
    configurable: true,
    get(this: HTMLElement) {
      return isTimeline(this) ? band : 0;
    },
  });
  Object.defineProperty(proto, "scrollTop", {
    configurable: true,
    get(this: HTMLElement) {
      return scrollTops.get(this) ?? 0;
    },
    set(this: HTMLElement, value: number) {
      const most = isTimeline(this) ? Math.max(0, content(this) - band) : 0;
      scrollTops.set(this, Math.min(Math.max(0, value), most));
    },
  });
  // The own properties shadow the element's; deleting them restores jsdom's.
  const setBand = (height: number) => {
    band = height;
  };
  const growLastRow = (extra: number) => {
    lastRowGrowth = extra;
  };
  const undo = () => {
    band = BAND_HEIGHT;
    for (const name of ["getBoundingClientRect", "scrollTop", "scrollHeight", "clientHeight"]) {
      delete (proto as unknown as Record<string, unknown>)[name];
    }
  };
  return { reads, setBand, growLastRow, undo };
}

type Callback = (entries: unknown[], observer: unknown) => void;

/** Observers that report only when the test says so. */
export function installObservers() {
  const intersections: { callback: Callback; targets: Set<Element>; root: Element | null; threshold: number }[] = [];
  const resizes: { callback: Callback; targets: Set<Element> }[] = [];
  class FakeIntersectionObserver {
    readonly record: { callback: Callback; targets: Set<Element>; root: Element | null; threshold: number };
    constructor(callback: Callback, options?: IntersectionObserverInit) {
      const root = (options?.root as Element | null) ?? null;
      this.record = { callback, targets: new Set(), root, threshold: Number(options?.threshold ?? 0) };
      intersections.push(this.record);
    }
    observe(target: Element) {
      this.record.targets.add(target);
    }
    unobserve(target: Element) {
      this.record.targets.delete(target);
    }
    disconnect() {
      this.record.targets.clear();
    }
  }
  class FakeResizeObserver {
    readonly record: { callback: Callback; targets: Set<Element> };
    constructor(callback: Callback) {
      this.record = { callback, targets: new Set() };
      resizes.push(this.record);
    }
    observe(target: Element) {
      this.record.targets.add(target);
    }
    unobserve(target: Element) {
      this.record.targets.delete(target);
    }
    disconnect() {
      this.record.targets.clear();
    }
  }
  vi.stubGlobal("IntersectionObserver", FakeIntersectionObserver);
  vi.stubGlobal("ResizeObserver", FakeResizeObserver);
  return {
    /** Observed rows, over all live intersection observers. */
    observedRows: () => intersections.flatMap((record) => [...record.targets]),
    /** Root and threshold of the live intersection observers. */
    liveIntersections: () =>
      intersections.filter((record) => record.targets.size > 0).map(({ root, threshold }) => ({ root, threshold })),
    /** A visibility change: every live intersection observer reports. */
    reportVisibility: () => {
      for (const record of intersections) if (record.targets.size > 0) record.callback([], record);
    },
    /** A size change: every live resize observer reports, or only those watching `target`. */
    reportResize: (target?: Element) => {
      for (const record of resizes) {
        if (target ? record.targets.has(target) : record.targets.size > 0) record.callback([], record);
      }
    },
  };
}
