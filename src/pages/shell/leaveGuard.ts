/**
 * A page's guard over leaving it: given the navigation to run and the
 * button that asked for it, the page decides whether and when to go on.
 */
export type LeaveGuard = (proceed: () => void, trigger: HTMLElement | null) => void;

/** Where a page installs its guard; empty while nothing needs guarding. */
export interface LeaveGuardRef {
  current: LeaveGuard | null | undefined;
}
