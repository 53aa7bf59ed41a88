import { describe, expect, it } from "vitest";
import { defineTheme, neutralTheme, themeVariables } from "./theme";
import { bindTheme } from "./kitBinding";
import { orvekGraphite } from "../styles/theme";

describe("theme definitions", () => {
  it("lays a theme's own tokens over the neutral theme", () => {
    const theme = defineTheme({
      name: "test",
      extends: "neutral",
      tokens: { "--radius-inner": "1px", "--color-accent": ["red", "pink"] },
    });
    expect(theme.name).toBe("test");
    expect(theme.tokens["--radius-inner"]).toBe("1px");
    expect(theme.tokens["--color-accent"]).toEqual(["red", "pink"]);
    expect(theme.tokens["--color-border"]).toEqual(neutralTheme.tokens["--color-border"]);
  });

  it("declares single values in both modes and pairs by mode", () => {
    const { variables, dark } = themeVariables(
      defineTheme({ name: "t", extends: "neutral", tokens: { "--a": "1", "--b": ["light", "dark"] } }),
    );
    expect(variables["--a"]).toBe("1");
    expect(variables["--b"]).toBe("light");
    expect(dark["--b"]).toBe("dark");
    expect("--a" in dark).toBe(false);
  });

  it("overrides every colour token of the neutral theme in the graphite theme", () => {
    expect(orvekGraphite.name).toBe("orvek-graphite");
    for (const [name, value] of Object.entries(neutralTheme.tokens)) {
      if (typeof value === "string") continue;
      expect(orvekGraphite.tokens[name as `--${string}`], name).not.toEqual(value);
    }
    expect(orvekGraphite.tokens["--color-background-surface"]).toEqual(["oklch(1 0 0)", "oklch(0.205 0 0)"]);
    expect(orvekGraphite.tokens["--font-family-code"]).toBe("monospace");
  });

  it("points the library's own variables at the theme's tokens in both modes", () => {
    const { cssVariablesResolver, theme } = bindTheme(orvekGraphite);
    expect(theme.primaryColor).toBe("graphite");
    const resolved = cssVariablesResolver({} as never);
    expect(resolved.variables["--color-background-surface"]).toBe("oklch(1 0 0)");
    expect(resolved.dark["--color-background-surface"]).toBe("oklch(0.205 0 0)");
    for (const block of [resolved.light, resolved.dark]) {
      expect(block["--mantine-color-body"]).toBe("var(--color-background-surface)");
      expect(block["--mantine-color-text"]).toBe("var(--color-text-primary)");
    }
    expect(resolved.variables["--mantine-font-family"]).toBe("var(--font-family-body)");
  });
});
