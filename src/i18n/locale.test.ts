// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { initialLocale, localeStorageKey, saveLocale } from "./locale";

function browserLanguage(language: string) {
  vi.spyOn(navigator, "language", "get").mockReturnValue(language);
}

afterEach(() => {
  vi.restoreAllMocks();
  window.localStorage.clear();
  document.documentElement.setAttribute("lang", "en");
});

describe("initialLocale", () => {
  it.each([
    // stored value, browser language, expected
    ["zh-CN", "en-GB", "zh-CN"],
    ["en", "zh-CN", "en"],
    ["fr", "zh-TW", "zh-CN"],
    ["fr", "en-GB", "en"],
    [null, "ZH-hk", "zh-CN"],
    [null, "zh", "zh-CN"],
    [null, "de-DE", "en"],
    [null, "", "en"],
    ["zh-cn", "en-US", "en"],
  ])("stored %s with browser language %s gives %s", (stored, language, expected) => {
    if (stored !== null) window.localStorage.setItem(localeStorageKey, stored);
    browserLanguage(language);
    expect(initialLocale()).toBe(expected);
  });

  it("gives English without asking the browser when storage cannot be read", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    const language = vi.spyOn(navigator, "language", "get").mockReturnValue("zh-CN");
    expect(initialLocale()).toBe("en");
    expect(language).not.toHaveBeenCalled();
  });
});

describe("saveLocale", () => {
  it.each(["zh-CN", "en"] as const)("sets lang and stores %s", (locale) => {
    saveLocale(locale);
    expect(document.documentElement.getAttribute("lang")).toBe(locale);
    expect(window.localStorage.getItem(localeStorageKey)).toBe(locale);
  });

  it("still sets lang when storage refuses the write", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota");
    });
    expect(() => saveLocale("zh-CN")).not.toThrow();
    expect(document.documentElement.getAttribute("lang")).toBe("zh-CN");
  });
});
