import type { ReactNode } from "react";
import { useDraft, type Draft, type ViewSource } from "../store";

export interface DraftOfProps {
  desktop: ViewSource;
  roomId: string;
  /** What shows the draft: a composer. */
  children: (draft: Draft) => ReactNode;
}

/**
 * Follows the draft of one room and shows it through `children`: a draft
 * changes with every key, and only what shows it renders again, never the
 * room's timeline around it.
 */
export function DraftOf({ desktop, roomId, children }: DraftOfProps) {
  return children(useDraft(desktop, roomId));
}
