// The layout jsdom lacks, for tests of scrolling lists: each list chosen by
// `isList` is a band of `band` pixels whose element children stand one
// under the other, a spacer as high as its style says and a row as
// `rowHeight` says, moved by the list's scroll position (clamped as a
// browser clamps it). A list that `hidden` says is not displayed has no
// size, and it loses its scroll position as a browser's hidden list does.

type Layout = "getBoundingClientRect" | "clientHeight" | "scrollHeight" | "scrollTop";
const properties: readonly Layout[] = ["getBoundingClientRect", "clientHeight", "scrollHeight", "scrollTop"];

export interface ListLayoutOptions {
  isList: (element: Element) => boolean;
  band: number;
  rowHeight: (row: Element) => number;
  hidden?: (list: Element) => boolean;
}

function box(top: number, height: number): DOMRect {
  return { top, bottom: top + height, height, left: 0, right: 300, width: 300, x: 0, y: top, toJSON: () => ({}) } as DOMRect;
}

export function installListLayout({ isList, band, rowHeight, hidden = () => false }: ListLayoutOptions) {
  const proto = HTMLElement.prototype;
  const before = new Map(properties.map((name) => [name, Object.getOwnPropertyDescriptor(proto, name)] as const));
  const inherited = (name: Layout) => before.get(name) ?? Object.getOwnPropertyDescriptor(Element.prototype, name)!;
  const scrollTops = new WeakMap<Element, number>();

  const heightOf = (child: Element) =>
    child.hasAttribute("data-spacer") ? Number.parseFloat((child as HTMLElement).style.height) || 0 : rowHeight(child);
  const contentOf = (list: Element) => [...list.children].reduce((sum, child) => sum + heightOf(child), 0);
  const isHidden = (list: Element) => {
    if (!hidden(list)) return false;
    scrollTops.delete(list);
    return true;
  };
  const scrollTopOf = (list: Element) => (isHidden(list) ? 0 : (scrollTops.get(list) ?? 0));

  Object.defineProperty(proto, "getBoundingClientRect", {
    configurable: true,
    value(this: HTMLElement) {
      if (isList(this)) return box(0, isHidden(this) ? 0 : band);
      const list = this.parentElement;
      if (list && isList(list)) {
        if (isHidden(list)) return box(0, 0);
        let top = -scrollTopOf(list);
        for (const child of list.children) {
          if (child === this) break;
          top += heightOf(child);
        }
        return box(top, heightOf(this));
      }
      return (inherited("getBoundingClientRect").value as () => DOMRect).call(this);
    },
  });
  Object.defineProperty(proto, "clientHeight", {
    configurable: true,
    get(this: HTMLElement) {
      if (isList(this)) return isHidden(this) ? 0 : band;
      return inherited("clientHeight").get!.call(this) as number;
    },
  });
  Object.defineProperty(proto, "scrollHeight", {
    configurable: true,
    get(this: HTMLElement) {
      if (isList(this)) return isHidden(this) ? 0 : Math.max(band, contentOf(this));
      return inherited("scrollHeight").get!.call(this) as number;
    },
  });
  Object.defineProperty(proto, "scrollTop", {
    configurable: true,
    get(this: HTMLElement) {
      if (isList(this)) return scrollTopOf(this);
      return inherited("scrollTop").get!.call(this) as number;
    },
    set(this: HTMLElement, value: number) {
      if (!isList(this)) {
        inherited("scrollTop").set!.call(this, value);
        return;
      }
      if (isHidden(this)) return;
      scrollTops.set(this, Math.min(Math.max(0, value), Math.max(0, contentOf(this) - band)));
    },
  });

  return {
    /** Puts back the layout that was there before. */
    undo() {
      for (const [name, descriptor] of before) {
        if (descriptor) Object.defineProperty(proto, name, descriptor);
        else delete (proto as unknown as Record<string, unknown>)[name];
      }
    },
  };
}
