// The order in which the messages of a page are rendered: a list that opens
// at its end renders from there, and a message that comes near the visible
// band goes before the others. The worker's queue of texts (renderQueue) and
// the page's turns (renderTurns) keep their work in this order.

/** Where new work joins a queue: "first" puts it before all the rest (a list that opens at its end). */
export type TurnOrder = "first" | "last";

/** Items in the order they are to be taken; finding, moving and removing one costs next to nothing. */
export class OrderedQueue<T> implements Iterable<T> {
  // A Set keeps its order and finds its members at once.
  private items = new Set<T>();

  add(item: T, order: TurnOrder = "last"): void {
    if (order === "first") this.items = new Set([item, ...this.items]);
    else this.items.add(item);
  }

  /** Moves a queued item to the front: it has come into view. */
  hurry(item: T): void {
    if (this.items.has(item)) this.items = new Set([item, ...this.items]);
  }

  delete(item: T): void {
    this.items.delete(item);
  }

  /** Takes the first item out. */
  shift(): T | undefined {
    for (const item of this.items) {
      this.items.delete(item);
      return item;
    }
    return undefined;
  }

  get size(): number {
    return this.items.size;
  }

  [Symbol.iterator](): Iterator<T> {
    return this.items[Symbol.iterator]();
  }
}
