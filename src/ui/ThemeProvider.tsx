import { MantineProvider, type MantineColorSchemeManager } from "@mantine/core";
import { useEffect, useMemo, type ReactNode } from "react";
import { bindTheme } from "./kitBinding";
import { keepResolvedStylesBounded } from "./resolvedStyles";
import type { ThemeDefinition } from "./theme";

export type ThemeMode = "system" | "light" | "dark";

export interface ThemeProviderProps {
  theme: ThemeDefinition;
  /** "system" follows the operating system; the others force a mode. */
  mode?: ThemeMode;
  children?: ReactNode;
}

/**
 * Keeps the colour scheme in memory only: the page stores nothing about it,
 * and the operating system's preference decides in "system" mode.
 */
function memoryColorSchemeManager(): MantineColorSchemeManager {
  return {
    get: (defaultValue) => defaultValue,
    set: () => {},
    subscribe: () => {},
    unsubscribe: () => {},
    clear: () => {},
  };
}

/**
 * Applies a theme to the kit's components below it. A forced mode is also
 * written as the root element's `data-theme` so the page's own style sheet
 * follows it; "system" leaves that attribute unset.
 */
export function ThemeProvider({ theme, mode = "system", children }: ThemeProviderProps) {
  const binding = useMemo(() => bindTheme(theme), [theme]);
  const manager = useMemo(() => memoryColorSchemeManager(), []);

  // The kit's styled elements are what fill the web view's style caches.
  useEffect(() => keepResolvedStylesBounded(), []);

  useEffect(() => {
    if (mode === "system") return;
    const root = document.documentElement;
    root.setAttribute("data-theme", mode);
    return () => root.removeAttribute("data-theme");
  }, [mode]);

  return (
    <MantineProvider
      theme={binding.theme}
      cssVariablesResolver={binding.cssVariablesResolver}
      colorSchemeManager={manager}
      defaultColorScheme="auto"
      {...(mode === "system" ? {} : { forceColorScheme: mode })}
    >
      {children}
    </MantineProvider>
  );
}
