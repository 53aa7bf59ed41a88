import { describe, expect, it } from "vitest";
import { fill, format } from "./placeholders";
import { translator } from "./translator";
import type { TextKey } from "./texts";

describe("translator", () => {
  it.each([
    ["en", "{count} pending requests"],
    ["zh-CN", "{count} 条待回复请求"],
    ["zh-TW", "{count} pending requests"],
    ["zh", "{count} pending requests"],
    ["fr", "{count} pending requests"],
  ])("answers %s with the right column", (locale, expected) => {
    expect(translator(locale)("inboxPending")).toBe(expected);
  });

  it("shows a key the table lacks as the key itself, in both languages", () => {
    for (const locale of ["en", "zh-CN"]) {
      const t = translator(locale);
      expect(t("noSuchKey" as TextKey)).toBe("noSuchKey");
      // Names of the object prototype are not table entries either.
      expect(t("constructor" as TextKey)).toBe("constructor");
      expect(t("__proto__" as TextKey)).toBe("__proto__");
    }
  });

  it("looks run-time family keys up, and shows unknown values as the built key", () => {
    const t = translator("en");
    expect(t.family("localModelStatus_", "model_missing")).toBe("No model configured");
    expect(t.family("workspace_", "workspace-full")).toBe("Read/write");
    expect(t.family("localModelStatus_", "melted")).toBe("localModelStatus_melted");
    expect(translator("zh-CN").family("localModelFormat_", "openai")).toBe("OpenAI 兼容");
  });

  it("rejects misspelt keys at compile time", () => {
    const t = translator("en");
    // @ts-expect-error a key outside the table is a type error
    expect(t("inboxPendnig")).toBe("inboxPendnig");
    // @ts-expect-error every placeholder of the key is required
    expect(format(t, "latestWindowNote", { shown: 3 })).toBe("Showing latest 3 of {total}");
  });
});

describe("placeholders", () => {
  it("inserts values literally", () => {
    const t = translator("en");
    expect(format(t, "startedBy", { name: "A$&B $1 $$ $'" })).toBe("Started by A$&B $1 $$ $'");
    expect(format(t, "removeAgentTitle", { agent: "$`" })).toBe("Remove the local record for $`?");
  });

  it("does not fill placeholders that appear inside an inserted value", () => {
    const t = translator("zh-CN");
    // Chinese puts {total} before {online}; a value naming a placeholder stays as typed.
    expect(format(t, "dashboardAgentSummary", { online: "{total}", total: 5 })).toBe(
      "5 个已授权智能体中，{total} 个上报在线",
    );
    expect(format(translator("en"), "dashboardAgentSummary", { online: "{total}", total: 5 })).toBe(
      "{total} of 5 authorized Agents report online",
    );
  });

  it("replaces only the first occurrence of each placeholder and leaves unknown ones", () => {
    expect(fill("{count} and {count} of {other}", { count: 2 })).toBe("2 and {count} of {other}");
    expect(fill("no placeholders", { count: 1 })).toBe("no placeholders");
  });

  it("formats the Chinese text with its placeholders in another order", () => {
    expect(format(translator("zh-CN"), "latestWindowNote", { shown: 50, total: "1,234" })).toBe(
      "展示最近 50 / 共 1,234 条",
    );
  });
});
