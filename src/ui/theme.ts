// Theme definitions of the component kit: named sets of design tokens, each
// a single value or a [light, dark] pair, layered on a base theme.

export type TokenValue = string | readonly [light: string, dark: string];
export type ThemeTokens = Readonly<Record<`--${string}`, TokenValue>>;

export interface ThemeDefinition {
  readonly name: string;
  /** The tokens in force: the base theme's, overridden by this theme's own. */
  readonly tokens: ThemeTokens;
}

export interface ThemeSpec {
  name: string;
  /** The base theme; only the kit's own "neutral" theme exists. */
  extends: "neutral";
  tokens: ThemeTokens;
}

const sans =
  "-apple-system, BlinkMacSystemFont, 'Segoe UI', ui-sans-serif, system-ui, sans-serif";

/** The kit's own neutral theme: what a theme does not set comes from here. */
export const neutralTheme: ThemeDefinition = {
  name: "neutral",
  tokens: {
    "--font-family-body": sans,
    "--font-family-heading": sans,
    "--font-family-code": "ui-monospace, Menlo, Consolas, monospace",
    "--radius-inner": "0.25rem",
    "--radius-element": "0.5rem",
    "--radius-container": "0.75rem",
    "--color-background-surface": ["oklch(1 0 0)", "oklch(0.2 0 0)"],
    "--color-background-body": ["oklch(0.98 0 0)", "oklch(0.18 0 0)"],
    "--color-background-card": ["oklch(1 0 0)", "oklch(0.21 0 0)"],
    "--color-background-muted": ["oklch(0.96 0 0)", "oklch(0.25 0 0)"],
    "--color-background-popover": ["oklch(1 0 0)", "oklch(0.23 0 0)"],
    "--color-border": ["oklch(0.9 0 0)", "oklch(0.3 0 0)"],
    "--color-border-emphasized": ["oklch(0.8 0 0)", "oklch(0.4 0 0)"],
    "--color-border-error": ["oklch(0.55 0.2 27)", "oklch(0.7 0.17 22)"],
    "--color-text-primary": ["oklch(0.15 0 0)", "oklch(0.97 0 0)"],
    "--color-text-secondary": ["oklch(0.45 0 0)", "oklch(0.75 0 0)"],
    "--color-text-disabled": ["oklch(0.6 0 0)", "oklch(0.55 0 0)"],
    "--color-text-accent": ["oklch(0.25 0 0)", "oklch(0.9 0 0)"],
    "--color-icon-primary": ["oklch(0.15 0 0)", "oklch(0.97 0 0)"],
    "--color-icon-secondary": ["oklch(0.45 0 0)", "oklch(0.75 0 0)"],
    "--color-icon-disabled": ["oklch(0.6 0 0)", "oklch(0.55 0 0)"],
    "--color-icon-accent": ["oklch(0.25 0 0)", "oklch(0.9 0 0)"],
    "--color-accent": ["oklch(0.25 0 0)", "oklch(0.9 0 0)"],
    "--color-accent-muted": ["oklch(0.95 0 0)", "oklch(0.28 0 0)"],
    "--color-on-accent": ["oklch(0.98 0 0)", "oklch(0.2 0 0)"],
    "--color-error": ["oklch(0.55 0.2 27)", "oklch(0.7 0.17 22)"],
    "--color-error-muted": ["oklch(0.96 0.02 25)", "oklch(0.27 0.05 22)"],
    "--color-text-error": ["oklch(0.55 0.2 27)", "oklch(0.7 0.17 22)"],
    "--color-icon-error": ["oklch(0.55 0.2 27)", "oklch(0.7 0.17 22)"],
    "--color-success": ["oklch(0.5 0.13 155)", "oklch(0.72 0.14 155)"],
    "--color-success-muted": ["oklch(0.95 0.03 155)", "oklch(0.26 0.04 155)"],
    "--color-text-success": ["oklch(0.5 0.13 155)", "oklch(0.72 0.14 155)"],
    "--color-icon-success": ["oklch(0.5 0.13 155)", "oklch(0.72 0.14 155)"],
    "--color-warning": ["oklch(0.55 0.13 70)", "oklch(0.78 0.12 78)"],
    "--color-warning-muted": ["oklch(0.96 0.03 80)", "oklch(0.28 0.04 75)"],
    "--color-text-warning": ["oklch(0.55 0.13 70)", "oklch(0.78 0.12 78)"],
    "--color-icon-warning": ["oklch(0.55 0.13 70)", "oklch(0.78 0.12 78)"],
    "--focus-outline-color": ["oklch(0.5 0 0)", "oklch(0.7 0 0)"],
  },
};

const baseThemes = { neutral: neutralTheme } as const;

/** Builds a theme from its base theme and its own tokens. */
export function defineTheme(spec: ThemeSpec): ThemeDefinition {
  const base = baseThemes[spec.extends];
  return { name: spec.name, tokens: { ...base.tokens, ...spec.tokens } };
}

export interface ThemeVariables {
  /** Declarations that hold in both modes (and the light value of pairs). */
  variables: Record<string, string>;
  /** Declarations that replace them in dark mode. */
  dark: Record<string, string>;
}

/** Splits a theme's tokens into the declarations of each mode. */
export function themeVariables(theme: ThemeDefinition): ThemeVariables {
  const variables: Record<string, string> = {};
  const dark: Record<string, string> = {};
  for (const [name, value] of Object.entries(theme.tokens) as [string, TokenValue][]) {
    if (typeof value === "string") {
      variables[name] = value;
    } else {
      variables[name] = value[0];
      dark[name] = value[1];
    }
  }
  return { variables, dark };
}
