// The one way the page reaches the native side: the `desktop` command of the
// web-view layer. The layer's user script installs a frozen global whose
// `invoke(command, args)` returns a promise that resolves with the command's
// answer or rejects with its error value unchanged.

import type { DesktopRequest } from "./requests";

/** Name of the global object the web-view layer installs in the page. */
export const DESKTOP_BRIDGE_GLOBAL = "__ORVEK__";

/** The only command the page may call. */
export const DESKTOP_COMMAND = "desktop";

export interface DesktopBridge {
  invoke(command: string, args: { readonly request: DesktopRequest }): unknown;
}

/** What the store sends through; `invokeDesktop` unless a test swaps it. */
export type DesktopIpc = (request: DesktopRequest) => Promise<unknown>;

function findBridge(): DesktopBridge | undefined {
  const candidate: unknown = (globalThis as Record<string, unknown>)[DESKTOP_BRIDGE_GLOBAL];
  if (typeof candidate !== "object" && typeof candidate !== "function") return undefined;
  if (candidate === null) return undefined;
  const invoke: unknown = (candidate as { invoke?: unknown }).invoke;
  return typeof invoke === "function" ? (candidate as DesktopBridge) : undefined;
}

/**
 * Sends one request as the `desktop` command. Adds nothing and interprets
 * nothing: a missing bridge or a bridge that throws becomes a rejection whose
 * value is no `ErrorReply`, which callers read as 0 "ipc_unavailable".
 */
export function invokeDesktop(request: DesktopRequest): Promise<unknown> {
  try {
    const bridge = findBridge();
    if (bridge === undefined) {
      return Promise.reject(new Error("the desktop bridge is not installed"));
    }
    return Promise.resolve(bridge.invoke(DESKTOP_COMMAND, { request }));
  } catch (thrown) {
    return Promise.reject(thrown);
  }
}
