import { describe, expect, it } from "vitest";
import { texts, type TextKey } from "./texts";

const entries = Object.entries(texts) as [TextKey, readonly [string, string]][];

function placeholders(text: string): string[] {
  return [...text.matchAll(/\{([^{}]*)\}/g)].map((m) => m[1] ?? "").sort();
}

// Texts whose Chinese is the English as it stands: names and terms kept in
// Latin letters.
const sameInBothLanguages = new Set<TextKey>(["localModelFormat_anthropic", "localModelBaseUrl"]);

describe("texts table", () => {
  it("gives every key an English and a Chinese text, each non-empty and trimmed", () => {
    expect(entries.length).toBeGreaterThan(0);
    for (const [key, texts] of entries) {
      expect(texts, key).toHaveLength(2);
      for (const text of texts) {
        expect(typeof text, key).toBe("string");
        expect(text.trim(), key).not.toBe("");
        expect(text, key).toBe(text.trim());
      }
    }
  });

  it("writes the Chinese column in Chinese: a text copied from the English is a missing translation", () => {
    for (const [key, [en, zh]] of entries) {
      if (sameInBothLanguages.has(key)) expect(zh, key).toBe(en);
      else expect(zh, key).toMatch(/[\u3400-\u9fff\u3000-\u303f\uff00-\uffef]/);
    }
  });

  it("holds the same placeholders in both languages, none twice", () => {
    for (const [key, [en, zh]] of entries) {
      const names = placeholders(en);
      expect(placeholders(zh), key).toEqual(names);
      expect(new Set(names).size, key).toBe(names.length);
      for (const name of names) expect(name, key).toMatch(/^[a-z][A-Za-z]*$/);
    }
  });

  it("names keys in lower camel case, or as a family prefix and a wire value", () => {
    const family = /^(localModelStatus|localModelSource|localModelFormat|workspace|workspaceHint)_[a-z][a-z_-]*$/;
    for (const [key] of entries) {
      expect(/^[a-z][A-Za-z0-9]*$/.test(key) || family.test(key), key).toBe(true);
    }
  });

  it("writes English with typographic apostrophes and ellipses", () => {
    for (const [key, [en, zh]] of entries) {
      expect(en, key).not.toMatch(/'|\.\.\./);
      expect(zh, key).not.toMatch(/\.\.\./);
      if (/[\u4e00-\u9fff]/.test(en)) throw new Error(`Chinese in the English text of ${key}`);
    }
  });

  it("keeps product and platform names in Latin letters in Chinese", () => {
    const names = ["ORVEK", "Brask", "OpenAI", "Anthropic", "GitHub", "Codex", "quendral-runtime", "Ctrl+Enter", "Esc"];
    for (const [key, [en, zh]] of entries) {
      for (const name of names) {
        const count = (s: string) => s.split(name).length - 1;
        expect(count(zh), `${key}: ${name}`).toBeGreaterThanOrEqual(count(en) > 0 ? 1 : 0);
      }
    }
  });

  it("speaks of this computer and its keys and tools, not of another system's", () => {
    const foreign = /\bMac\b|macOS|\bWindows\b|⌘|⌥|↩|\bCmd\b|\bReturn\b|Activity Monitor|Finder|活动监视器|访达/;
    for (const [key, [en, zh]] of entries) {
      expect(en, key).not.toMatch(foreign);
      expect(zh, key).not.toMatch(foreign);
    }
  });

  it("carries every run-time family value the runtime reports", () => {
    const families: Record<string, string[]> = {
      localModelStatus_: ["missing", "model_missing", "invalid", "unverified", "connected", "rejected", "unavailable"],
      localModelSource_: ["environment", "file", "desktop", "agent"],
      localModelFormat_: ["automatic", "openai", "anthropic"],
      workspace_: ["workspace-read", "workspace-full"],
      workspaceHint_: ["workspace-read", "workspace-full"],
    };
    for (const [prefix, values] of Object.entries(families)) {
      for (const value of values) expect(Object.hasOwn(texts, prefix + value), prefix + value).toBe(true);
    }
  });

  it.each([
    ["inboxPending", "{count} pending requests", "{count} 条待回复请求"],
    ["dashboardAgentSummary", "{online} of {total} authorized Agents report online", "{total} 个已授权智能体中，{online} 个上报在线"],
    ["unread", "unread", "条未读"],
    ["signInTitle", "Sign in to ORVEK", "登录 ORVEK"],
    ["sendShortcut", "Ctrl+Enter to send", "Ctrl+Enter 发送"],
    ["approveDevice", "Approve this computer", "批准这台电脑"],
    ["refreshFailed", "Sync didn’t finish. Try again later.", "同步未完成。请稍后重试。"],
  ] as const)("%s reads as expected", (key, en, zh) => {
    expect(texts[key]).toEqual([en, zh]);
  });
});
