import type { ReactElement } from "react";
import type { ListWindow } from "./useListWindow";

/**
 * The items of a list that `span` windows: `row(index)` for each row it
 * renders (keyed by the caller), and between them an empty item, hidden
 * from assistive technology, holding the room of the rows left out.
 */
export function windowItems(span: Pick<ListWindow, "windowed" | "slots">, count: number, row: (index: number) => ReactElement, spacerClass: string): ReactElement[] {
  if (!span.windowed) return Array.from({ length: count }, (_, index) => row(index));
  return span.slots.map((slot) =>
    slot.kind === "row" ? (
      row(slot.index)
    ) : (
      <li key={`gap ${slot.from}`} className={spacerClass} data-spacer aria-hidden="true" style={{ height: slot.height }} />
    ),
  );
}
