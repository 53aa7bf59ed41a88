// Maps a theme definition onto the underlying component library: its
// palette, its fonts and radii, the colours of our button and badge variants,
// and its own CSS variables, all pointing at the theme's tokens.

import {
  createTheme,
  defaultVariantColorsResolver,
  type CSSVariablesResolver,
  type MantineColorsTuple,
  type MantineThemeOverride,
  type VariantColorsResolver,
} from "@mantine/core";
import { themeVariables, type ThemeDefinition } from "./theme";

// Neutral ramps for the library's own gray and dark palettes, so that every
// part it draws from them stays on the graphite scale.
const gray: MantineColorsTuple = [
  "#fafafa", "#f5f5f5", "#ebebeb", "#e5e5e5", "#d4d4d4",
  "#a3a3a3", "#737373", "#525252", "#262626", "#171717",
];
const dark: MantineColorsTuple = [
  "#fafafa", "#e5e5e5", "#c4c4c4", "#a3a3a3", "#404040",
  "#333333", "#262626", "#171717", "#141414", "#0a0a0a",
];

const mix = (color: string, amount: number, toward = "var(--color-background-surface)") =>
  `color-mix(in oklch, ${color} ${100 - amount}%, ${toward})`;

/** Colours of the variants our buttons, icon buttons and badges use. */
const variantColors: VariantColorsResolver = (input) => {
  switch (input.variant) {
    case "primary":
      return {
        background: "var(--color-accent)",
        hover: mix("var(--color-accent)", 12),
        color: "var(--color-on-accent)",
        border: "1px solid transparent",
      };
    case "ghost":
      return {
        background: "transparent",
        hover: "var(--color-background-muted)",
        color: "var(--color-text-primary)",
        border: "1px solid transparent",
      };
    case "destructive":
      return {
        background: "var(--color-error)",
        hover: mix("var(--color-error)", 12, "var(--color-text-primary)"),
        color: "var(--color-background-surface)",
        border: "1px solid transparent",
      };
    case "secondary":
      return {
        background: "var(--color-background-surface)",
        hover: "var(--color-background-muted)",
        color: "var(--color-text-primary)",
        border: "1px solid var(--color-border-emphasized)",
      };
    case "neutral":
      return {
        background: "var(--color-background-muted)",
        hover: "var(--color-background-muted)",
        color: "var(--color-text-secondary)",
        border: "1px solid transparent",
      };
    case "attention":
    case "success":
    case "warning": {
      const tone = input.variant === "attention" ? "error" : input.variant;
      return {
        background: `var(--color-${tone}-muted)`,
        hover: `var(--color-${tone}-muted)`,
        color: `var(--color-text-${tone})`,
        border: "1px solid transparent",
      };
    }
    default:
      return defaultVariantColorsResolver(input);
  }
};

/** The library's semantic colour variables, in terms of the theme's tokens. */
const schemeColors: Record<string, string> = {
  "--mantine-color-body": "var(--color-background-surface)",
  "--mantine-color-text": "var(--color-text-primary)",
  "--mantine-color-bright": "var(--color-text-primary)",
  "--mantine-color-dimmed": "var(--color-text-secondary)",
  "--mantine-color-placeholder": "var(--color-text-secondary)",
  "--mantine-color-anchor": "var(--color-text-accent)",
  "--mantine-color-error": "var(--color-text-error)",
  "--mantine-color-success": "var(--color-text-success)",
  "--mantine-color-default": "var(--color-background-surface)",
  "--mantine-color-default-hover": "var(--color-background-muted)",
  "--mantine-color-default-color": "var(--color-text-primary)",
  "--mantine-color-default-border": "var(--color-border-emphasized)",
  "--mantine-color-disabled": "var(--color-background-muted)",
  "--mantine-color-disabled-color": "var(--color-text-disabled)",
  "--mantine-color-disabled-border": "var(--color-border)",
  "--mantine-primary-color-contrast": "var(--color-on-accent)",
  "--mantine-color-graphite-filled": "var(--color-accent)",
  "--mantine-color-graphite-filled-hover": mix("var(--color-accent)", 12),
  "--mantine-color-graphite-light": "var(--color-accent-muted)",
  "--mantine-color-graphite-light-hover": "var(--color-accent-muted)",
  "--mantine-color-graphite-light-color": "var(--color-text-accent)",
  "--mantine-color-graphite-outline": "var(--color-accent)",
};

/** Fonts, radii and shadows of the library, in terms of the theme's tokens. */
const sharedVariables: Record<string, string> = {
  "--mantine-font-family": "var(--font-family-body)",
  "--mantine-font-family-headings": "var(--font-family-heading)",
  "--mantine-font-family-monospace": "var(--font-family-code)",
  "--mantine-radius-default": "var(--radius-element)",
  "--mantine-radius-xs": "var(--radius-inner)",
  "--mantine-radius-sm": "var(--radius-inner)",
  "--mantine-radius-md": "var(--radius-element)",
  "--mantine-radius-lg": "var(--radius-container)",
  "--mantine-radius-xl": "var(--radius-container)",
};

export interface KitBinding {
  theme: MantineThemeOverride;
  cssVariablesResolver: CSSVariablesResolver;
}

export function bindTheme(definition: ThemeDefinition): KitBinding {
  const { variables, dark: darkTokens } = themeVariables(definition);
  const theme = createTheme({
    primaryColor: "graphite",
    primaryShade: { light: 9, dark: 1 },
    colors: { graphite: gray, gray, dark },
    defaultRadius: "md",
    cursorType: "pointer",
    focusRing: "auto",
    respectReducedMotion: true,
    variantColorResolver: variantColors,
    fontFamily: "var(--font-family-body)",
    fontFamilyMonospace: "var(--font-family-code)",
    headings: {
      fontFamily: "var(--font-family-heading)",
      fontWeight: "600",
      sizes: {
        h1: { fontSize: "var(--text-heading-1-size)", lineHeight: "1.3" },
        h2: { fontSize: "var(--text-heading-2-size)", lineHeight: "1.35" },
        h3: { fontSize: "var(--text-heading-3-size)", lineHeight: "1.4" },
      },
    },
    other: { themeName: definition.name },
  });
  const cssVariablesResolver: CSSVariablesResolver = () => ({
    variables: { ...variables, ...sharedVariables },
    light: { ...schemeColors },
    dark: { ...darkTokens, ...schemeColors },
  });
  return { theme, cssVariablesResolver };
}
