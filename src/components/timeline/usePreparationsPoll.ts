import { useEffect, useRef } from "react";
import type { Room } from "../../model";

/** How long after one preparations read ends the next one starts. */
export const PREPARATIONS_INTERVAL_MS = 2_000;

/** The one store method the poll calls. */
export interface PreparationsSource {
  refreshPreparations(room: Room): Promise<void>;
}

/**
 * Reads which agents are preparing a reply in the shown room: at once, then
 * 2 seconds after each read ends, so at most one read is in flight. While
 * the document is hidden a step reads nothing. The loop starts afresh when
 * the room's identity, revision, kind, system flag or topic state changes,
 * and does not run for the system room or a topic that is not open.
 */
export function usePreparationsPoll(desktop: PreparationsSource, room: Room): void {
  const { id, revision, conversation, kind, system, topicState } = room;
  // The latest record is read when a step runs; the loop restarts only for
  // the changes listed above.
  const latest = useRef(room);
  useEffect(() => {
    latest.current = room;
  });
  useEffect(() => {
    if (system || (kind === "topic" && topicState !== "open")) return undefined;
    let stopped = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const step = async () => {
      timer = undefined;
      if (document.visibilityState !== "hidden") await desktop.refreshPreparations(latest.current);
      if (!stopped) timer = setTimeout(step, PREPARATIONS_INTERVAL_MS);
    };
    void step();
    return () => {
      stopped = true;
      if (timer !== undefined) clearTimeout(timer);
    };
  }, [desktop, id, revision, conversation, kind, system, topicState]);
}
