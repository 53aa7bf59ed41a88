import { useCallback, useEffect, useRef, useState } from "react";
import type { Room } from "../../model";
import { lastVisibleSequence } from "../lastVisibleSequence";
import type { TimelineFollow } from "./useTimelineFollow";

/** The one store method a read mark calls. */
export interface ReadMarkSource {
  markRead(room: Room, sequence: number): Promise<boolean>;
}

export interface ReadMark {
  /** A mark of this view is in flight. */
  marking: boolean;
  /** The last mark failed, until a later one succeeds. */
  failed: boolean;
  /**
   * Marks the room read through the given row when it is visible, else
   * through the lowest visible row; nothing while a mark is in flight, when
   * nothing is unread, or when that row is not past the read mark.
   */
  mark: (sequence?: number) => Promise<void>;
}

/** One read mark at a time per view, shared by the header and the rows. */
export function useReadMark(desktop: ReadMarkSource, room: Room, timeline: Pick<TimelineFollow, "area" | "list">): ReadMark {
  const guard = useRef(false);
  const latest = useRef(room);
  useEffect(() => {
    latest.current = room;
  });
  const [marking, setMarking] = useState(false);
  const [failed, setFailed] = useState(false);
  const { area, list } = timeline;

  const mark = useCallback(
    async (sequence?: number) => {
      const current = latest.current;
      if (guard.current || current.unread === 0) return;
      const target = lastVisibleSequence(area.current, sequence, list.current ?? area.current);
      if (!(target > current.readThrough)) return;
      guard.current = true;
      setMarking(true);
      try {
        setFailed(!(await desktop.markRead(current, target)));
      } finally {
        guard.current = false;
        setMarking(false);
      }
    },
    [desktop, area, list],
  );

  return { marking, failed, mark };
}
