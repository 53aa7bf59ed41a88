import { describe, expect, it } from "vitest";
import type { ModelReport, ProviderInfo } from "../../model";
import {
  initialModelForm, isSavedProvider, listConnection, modelFormReducer, modelNeedsRefresh, modelNeedsSetup,
  modelSaveSettings, trimBaseUrl, type ModelFormState,
} from "./modelRules";
import { providerVendor } from "./providerVendor";

const manual: ProviderInfo = { source: "desktop", format: "openai", base_url: "https://llm.example/v1", model: "m-1" };
const report = (patch: Partial<ModelReport> = {}): ModelReport => ({
  env_file: "/home/me/.quendral/env",
  default_model: null,
  manual: null,
  provider: null,
  status: "missing",
  ...patch,
});
const form = (patch: Partial<ModelFormState> = {}): ModelFormState => ({
  format: "openai", baseUrl: "", key: "", hasListed: false, failed: false, ...patch,
});
const catalog = [{ id: "m-1", name: "m-1" }, { id: "m-2", name: "Model two" }];

describe("providerVendor", () => {
  it.each([
    ["claude-sonnet", "https://llm.example", "claude"],
    ["anthropic/claude-3", "https://api.openai.com/v1", "claude"],
    ["DeepSeek-V3", null, "deepseek"],
    ["moonshot-v1-8k", null, "kimi"],
    ["gemma-2", null, "gemini"],
    ["QwQ-32B", null, "qwen"],
    ["chatglm3-6b", null, "zhipu"],
    ["glm-4", null, "zhipu"],
    ["thudm/glm-4", null, "zhipu"],
    ["xglm-1", "https://llm.example", undefined],
    ["grok-2", null, "grok"],
    ["doubao-pro", null, "doubao"],
    ["abab6.5", null, "minimax"],
    ["codestral-latest", null, "mistral"],
    ["gpt-4o", null, "openai"],
    ["openai/chatgpt-4o-latest", null, "openai"],
    ["o3", null, "openai"],
    ["o1-mini", null, "openai"],
    ["my_gpt.v2", null, "openai"],
    // gpt followed directly by a digit is no vendor by id: the host decides.
    ["gpt4", "https://api.deepseek.com", "deepseek"],
    ["gpt4", "https://llm.example", undefined],
    ["foo", "https://API.OpenAI.com/v1", "openai"],
    ["foo", "https://eu.api.mistral.ai", "mistral"],
    ["foo", "https://notopenai.com", undefined],
    ["", "https://api.x.ai/v1", "grok"],
    [null, "https://dashscope.aliyuncs.com/compatible-mode/v1", "qwen"],
    ["foo", "not a url", undefined],
    [null, null, undefined],
    [undefined, "", undefined],
  ])("%s at %s is %s", (id, url, vendor) => {
    expect(providerVendor(id, url)).toBe(vendor);
  });
});

describe("modelNeedsSetup and modelNeedsRefresh", () => {
  const provider = { ...manual, source: "environment" as const };
  it.each([
    [undefined, false],
    [report({ provider: null, status: "connected" }), true],
    [report({ provider: { ...provider, model: null }, status: "connected" }), true],
    [report({ provider: { ...provider, model: "" }, status: "connected" }), true],
    [report({ provider, status: "missing" }), true],
    [report({ provider, status: "model_missing" }), true],
    [report({ provider, status: "rejected" }), false],
    [report({ provider, status: "connected" }), false],
  ])("setup %#", (value, expected) => {
    expect(modelNeedsSetup(value)).toBe(expected);
  });

  it.each([
    ["localModelLoadFailed", true],
    ["localModelSaveUnconfirmed", true],
    ["localModelCheckChanged", true],
    ["localModelCheckFailed", false],
    ["localModelSaved", false],
    ["localModelListFailed", false],
    [undefined, false],
  ])("refresh after %s is %s", (notice, expected) => {
    expect(modelNeedsRefresh(notice)).toBe(expected);
  });
});

describe("connections and saves", () => {
  it("starts from the saved manual provider, never with its key", () => {
    expect(initialModelForm(report())).toEqual(form());
    expect(initialModelForm(report({ manual: { ...manual, format: "anthropic" } }))).toEqual(
      form({ format: "anthropic", baseUrl: manual.base_url }),
    );
  });

  it("trims blanks and every trailing slash", () => {
    expect(trimBaseUrl("  https://llm.example/v1///\t")).toBe("https://llm.example/v1");
    expect(trimBaseUrl(" / ")).toBe("");
  });

  it.each([
    ["automatic format", form({ format: "automatic", baseUrl: "https://a.example", key: "k" }), report(), undefined],
    ["blank URL", form({ baseUrl: " /// ", key: "k" }), report(), undefined],
    ["typed key is sent as typed", form({ baseUrl: " https://a.example// ", key: " k " }), report(),
      { format: "openai", base_url: "https://a.example", key: " k " }],
    ["blank key, nothing saved", form({ baseUrl: "https://llm.example/v1" }), report(), undefined],
    ["blank key, same provider reuses the saved key", form({ baseUrl: " https://llm.example/v1/ " }), report({ manual }),
      { format: "openai", base_url: "https://llm.example/v1" }],
    ["blank key, other format", form({ format: "anthropic", baseUrl: "https://llm.example/v1" }), report({ manual }), undefined],
    ["blank key, other URL", form({ baseUrl: "https://llm.example/v2" }), report({ manual }), undefined],
    ["blank key, URL differs in case", form({ baseUrl: "https://LLM.example/v1" }), report({ manual }), undefined],
  ])("list connection: %s", (_name, value, saved, expected) => {
    expect(listConnection(value, saved)).toEqual(expected);
    if (expected && !("key" in expected)) expect(isSavedProvider(value, saved)).toBe(true);
  });

  it("saves a listed, chosen model with its connection only", () => {
    const listed = form({ baseUrl: "https://a.example/", key: "secret", catalog, model: "m-2", hasListed: true });
    expect(modelSaveSettings(listed, report())).toEqual({
      model: "m-2",
      manual: { format: "openai", base_url: "https://a.example", key: "secret" },
    });
    expect(modelSaveSettings({ ...listed, request: 3 }, report())).toBeUndefined();
    expect(modelSaveSettings({ ...listed, model: "gone" }, report())).toBeUndefined();
    expect(modelSaveSettings({ ...listed, model: undefined }, report())).toBeUndefined();
    expect(modelSaveSettings({ ...listed, key: "" }, report())).toBeUndefined();
  });

  it("saves automatic only when there is something to remove", () => {
    const automatic = form({ format: "automatic" });
    expect(modelSaveSettings(automatic, report())).toBeUndefined();
    expect(modelSaveSettings(automatic, report({ manual }))).toEqual({ model: null, manual: null });
    expect(modelSaveSettings(automatic, report({ default_model: "x" }))).toEqual({ model: null, manual: null });
  });
});

describe("form state changes", () => {
  const listed = form({ baseUrl: "https://a.example", key: "k", catalog, model: "m-1", hasListed: true });

  it("an edit voids the listing", () => {
    expect(modelFormReducer({ ...listed, request: 2, failed: true }, { type: "edit", values: { key: "k2" } })).toEqual(
      form({ baseUrl: "https://a.example", key: "k2" }),
    );
  });

  it("applies only the answer of the request in flight", () => {
    const listing = modelFormReducer(listed, { type: "list", request: 2 });
    expect(listing).toMatchObject({ request: 2, catalog, model: "m-1" });
    expect(modelFormReducer(listing, { type: "listed", request: 1, models: [] })).toBe(listing);
    const edited = modelFormReducer(listing, { type: "edit", values: { baseUrl: "https://b.example" } });
    expect(modelFormReducer(edited, { type: "listed", request: 2, models: catalog })).toBe(edited);
  });

  it("keeps the chosen model only when the new list holds it", () => {
    const listing = modelFormReducer(listed, { type: "list", request: 2 });
    expect(modelFormReducer(listing, { type: "listed", request: 2, models: catalog })).toEqual(listed);
    const without = modelFormReducer(listing, { type: "listed", request: 2, models: [catalog[1]!] });
    expect(without).toEqual({ ...form({ baseUrl: "https://a.example", key: "k", hasListed: true }), catalog: [catalog[1]] });
    const failed = modelFormReducer(listing, { type: "listed", request: 2, models: undefined });
    expect(failed).toEqual(form({ baseUrl: "https://a.example", key: "k", hasListed: true, failed: true }));
  });

  it("chooses only listed models, and never while a listing runs", () => {
    expect(modelFormReducer(listed, { type: "select", model: "m-2" }).model).toBe("m-2");
    expect(modelFormReducer(listed, { type: "select", model: "nope" })).toBe(listed);
    expect(modelFormReducer(listed, { type: "select", model: null }).model).toBeUndefined();
    const listing = { ...listed, request: 4 };
    expect(modelFormReducer(listing, { type: "select", model: "m-2" })).toBe(listing);
  });

  it("resets from the saved report", () => {
    expect(modelFormReducer(listed, { type: "reset", report: report({ manual }) })).toEqual(
      form({ baseUrl: manual.base_url }),
    );
  });
});
