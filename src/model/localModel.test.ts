import { describe, expect, it } from "vitest";
import { parseModelCatalog, parseModelReport, parseProviderInfo } from "./localModel";
import { INVALID, failureOf } from "./testFixtures";

const provider = { source: "desktop", format: "openai", base_url: "https://llm.example/v1", model: null };

function report(overrides: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    env_file: "/home/ann/.env",
    default_model: "small",
    manual: provider,
    provider: null,
    status: "connected",
    extra: 1,
    ...overrides,
  };
}

describe("parseProviderInfo", () => {
  it("reads null as null and a provider as its four members", () => {
    expect(parseProviderInfo(null)).toBeNull();
    expect(parseProviderInfo({ ...provider, key: "secret" })).toStrictEqual(provider);
  });

  it.each([
    ["an absent model", { ...provider, model: undefined }],
    ["another source", { ...provider, source: "cloud" }],
    ["another format", { ...provider, format: "gemini" }],
    ["a base url that is not text", { ...provider, base_url: 1 }],
    ["undefined", undefined],
    ["an array", [provider]],
  ])("fails on %s", (_name, value) => {
    expect(failureOf(() => parseProviderInfo(value))).toStrictEqual(INVALID);
  });
});

describe("parseModelReport", () => {
  it("reads the five members", () => {
    expect(parseModelReport(report())).toStrictEqual({
      env_file: "/home/ann/.env",
      default_model: "small",
      manual: provider,
      provider: null,
      status: "connected",
    });
  });

  it.each([
    ["another status", { status: "ok" }],
    ["no env file", { env_file: null }],
    ["an absent default model", { default_model: undefined }],
    ["an absent manual provider", { manual: undefined }],
    ["a bad provider", { provider: { ...provider, source: 1 } }],
  ])("fails on %s", (_name, overrides) => {
    expect(failureOf(() => parseModelReport(report(overrides)))).toStrictEqual(INVALID);
  });
});

describe("parseModelCatalog", () => {
  it("keeps order and the first of a repeated id", () => {
    expect(
      parseModelCatalog({
        models: [
          { id: "a", name: "A" },
          { id: "b", name: "B", extra: true },
          { id: "a", name: "A again" },
        ],
      }),
    ).toStrictEqual([
      { id: "a", name: "A" },
      { id: "b", name: "B" },
    ]);
  });

  it.each([
    ["no models list", { items: [] }],
    ["a blank id", { models: [{ id: " ", name: "A" }] }],
    ["a missing name", { models: [{ id: "a" }] }],
    ["a bare array", [{ id: "a", name: "A" }]],
  ])("fails on %s", (_name, answer) => {
    expect(failureOf(() => parseModelCatalog(answer))).toStrictEqual(INVALID);
  });
});
