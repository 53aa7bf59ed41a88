// The kit theme of the page: the graphite palette of the page's own sheet,
// applied to the kit's components in light and dark mode.

import { defineTheme } from "../ui";

// The same generic families as the page's own sheet (tokens.css says why).
const sans = "sans-serif";

const attention = ["oklch(0.51 0.215 27.325)", "oklch(0.74 0.18 22.216)"] as const;
const success = ["oklch(0.46 0.135 155)", "oklch(0.76 0.14 155)"] as const;
const warning = ["oklch(0.50 0.13 70)", "oklch(0.80 0.125 78)"] as const;
const primary = ["oklch(0.145 0 0)", "oklch(0.985 0 0)"] as const;
const secondary = ["oklch(0.42 0 0)", "oklch(0.78 0 0)"] as const;
const disabled = ["oklch(0.50 0 0)", "oklch(0.68 0 0)"] as const;
const accent = ["oklch(0.205 0 0)", "oklch(0.922 0 0)"] as const;

export const orvekGraphite = defineTheme({
  name: "orvek-graphite",
  extends: "neutral",
  tokens: {
    "--font-family-body": sans,
    "--font-family-heading": sans,
    "--font-family-code": "monospace",
    "--radius-inner": "0.375rem",
    "--radius-element": "0.625rem",
    "--radius-container": "1rem",
    "--color-background-surface": ["oklch(1 0 0)", "oklch(0.205 0 0)"],
    "--color-background-body": ["oklch(0.985 0 0)", "oklch(0.182 0 0)"],
    "--color-background-card": ["oklch(0.995 0 0)", "oklch(0.165 0 0)"],
    "--color-background-muted": ["oklch(0.97 0 0)", "oklch(0.192 0 0)"],
    "--color-background-popover": ["oklch(1 0 0)", "oklch(0.235 0 0)"],
    "--color-border": ["oklch(0.922 0 0)", "oklch(0.269 0 0)"],
    "--color-border-emphasized": ["oklch(0.85 0 0)", "oklch(0.371 0 0)"],
    "--color-border-error": attention,
    "--color-text-primary": primary,
    "--color-text-secondary": secondary,
    "--color-text-disabled": disabled,
    "--color-text-accent": accent,
    "--color-icon-primary": primary,
    "--color-icon-secondary": secondary,
    "--color-icon-disabled": disabled,
    "--color-icon-accent": accent,
    "--color-accent": accent,
    "--color-accent-muted": ["oklch(0.95 0 0)", "oklch(0.269 0 0)"],
    "--color-on-accent": ["oklch(0.985 0 0)", "oklch(0.205 0 0)"],
    "--color-error": attention,
    "--color-error-muted": ["oklch(0.96 0.022 25)", "oklch(0.25 0.05 22)"],
    "--color-text-error": attention,
    "--color-icon-error": attention,
    "--color-success": success,
    "--color-success-muted": ["oklch(0.955 0.024 155)", "oklch(0.24 0.04 155)"],
    "--color-text-success": success,
    "--color-icon-success": success,
    "--color-warning": warning,
    "--color-warning-muted": ["oklch(0.965 0.028 80)", "oklch(0.26 0.038 75)"],
    "--color-text-warning": warning,
    "--color-icon-warning": warning,
    "--focus-outline-color": ["oklch(0.45 0 0)", "oklch(0.708 0 0)"],
  },
});
