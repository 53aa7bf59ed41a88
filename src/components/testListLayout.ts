// The layout jsdom lacks, for tests of scrolling lists: each list chosen by
// `isList` is a band of `band` pixels whose element children stand one
// under the other, a spacer as high as its style says, a group (chosen by
// `isGroup`) as high as its own children standing one under the other, and
// anything else as `rowHeight` says, moved by the list's scroll position
// (clamped as a browser clamps it). A list that `hidden` says is not
// displayed has no size, and it loses its scroll position, as it does in
// engines that drop the position of an element that is not displayed.
//
// It places what the code declares (a spacer's height is read from its
// style), so tests over it check the windowing's arithmetic, not the page's
// layout: e2e/long-lists.e2e.mjs reads the rows' positions in the real
// program, where a style sheet could undo what the code declares.

type Layout = "getBoundingClientRect" | "clientHeight" | "scrollHeight" | "scrollTop";
const properties: readonly Layout[] = ["getBoundingClientRect", "clientHeight", "scrollHeight", "scrollTop"];

export interface ListLayoutOptions {
  isList: (element: Element) => boolean;
  band: number;
  rowHeight: (row: Element) => number;
  isGroup?: (element: Element) => boolean;
  hidden?: (list: Element) => boolean;
}

function box(top: number, height: number): DOMRect {
  return { top, bottom: top + height, height, left: 0, right: 300, width: 300, x: 0, y: top, toJSON: () => ({}) } as DOMRect;
}

export function installListLayout({ isList, band, rowHeight, isGroup = () => false, hidden = () => false }: ListLayoutOptions) {
  const proto = HTMLElement.prototype;
  const before = new Map(properties.map((name) => [name, Object.getOwnPropertyDescriptor(proto, name)] as const));
  const inherited = (name: Layout) => before.get(name) ?? Object.getOwnPropertyDescriptor(Element.prototype, name)!;
  const scrollTops = new WeakMap<Element, number>();

  const heightOf = (child: Element): number => {
    if (child.hasAttribute("data-spacer")) return Number.parseFloat((child as HTMLElement).style.height) || 0;
    return isGroup(child) ? contentOf(child) : rowHeight(child);
  };
  const contentOf = (list: Element): number => [...list.children].reduce((sum, child) => sum + heightOf(child), 0);
  /** The list that lays `element` out, through the groups between them. */
  const listOf = (element: Element): Element | undefined => {
    for (let parent = element.parentElement; parent; parent = parent.parentElement) {
      if (isList(parent)) return parent;
      if (!isGroup(parent)) return undefined;
    }
    return undefined;
  };
  /** Where `element` begins below the top of its list's content. */
  const offsetOf = (element: Element, list: Element): number => {
    let top = 0;
    for (let node: Element = element; node !== list; node = node.parentElement!) {
      for (const sibling of node.parentElement!.children) {
        if (sibling === node) break;
        top += heightOf(sibling);
      }
    }
    return top;
  };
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
      const list = listOf(this);
      if (list) {
        if (isHidden(list)) return box(0, 0);
        return box(offsetOf(this, list) - scrollTopOf(list), heightOf(this));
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
