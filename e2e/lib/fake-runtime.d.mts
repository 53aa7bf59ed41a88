// The types of fake-runtime.mjs that the page's tests use.

export interface RuntimeAnswer {
  readonly status: number;
  /** The error code header of a failure. */
  readonly code?: string;
  readonly json?: unknown;
}

export interface FakeRuntime {
  ask(
    method: string,
    target: string,
    options?: { readonly json?: unknown; readonly headers?: Readonly<Record<string, string>> },
  ): Promise<RuntimeAnswer>;
  stop(): Promise<void>;
}

export const demoScenario: string;

export function startFake(options?: { readonly scenario?: string; readonly living?: boolean }): Promise<FakeRuntime>;
