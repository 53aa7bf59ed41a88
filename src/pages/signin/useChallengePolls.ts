import { useEffect } from "react";
import type { DesktopStore, LoginChallenge } from "../../store";

/** How long to wait before the next poll of a shown code, in milliseconds. */
export function pollDelay(challenge: LoginChallenge, now: number): number {
  return Math.max(0, Math.min(challenge.interval * 1000, challenge.deadline - now));
}

/**
 * Paces the polls of a shown sign-in code: the first one interval after the
 * code shows, each later one an interval after the previous answer, and
 * one at the deadline at the latest (which then finds the code expired).
 * A new challenge object (a longer interval after "slow_down", or a new
 * code) starts its own loop; this one stops.
 */
export function useChallengePolls(desktop: DesktopStore, challenge: LoginChallenge | undefined): void {
  useEffect(() => {
    if (!challenge) return;
    let cancelled = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const shown = () => !cancelled && desktop.get().challenge === challenge;
    const wait = () => {
      timer = setTimeout(() => {
        timer = undefined;
        if (!shown()) return;
        void desktop.pollLogin().then(() => {
          if (shown()) wait();
        });
      }, pollDelay(challenge, Date.now()));
    };
    wait();
    return () => {
      cancelled = true;
      if (timer !== undefined) clearTimeout(timer);
    };
  }, [desktop, challenge]);
}
