// Readers of the local model report and of a provider's model catalogue.
// Their records keep the wire names.

import { invalidResponse } from "./errors";
import { isObject, member } from "./json";
import type { ModelOption, ModelReport, ModelStatus, ProviderFormat, ProviderInfo, ProviderSource } from "./records";
import { hasContent } from "./text";
import { oneOf } from "./values";

const SOURCES: readonly ProviderSource[] = ["environment", "file", "desktop", "agent"];
const FORMATS: readonly ProviderFormat[] = ["openai", "anthropic"];
const STATUSES: readonly ModelStatus[] = [
  "missing",
  "model_missing",
  "invalid",
  "unverified",
  "connected",
  "rejected",
  "unavailable",
];

function isTextOrNull(value: unknown): value is string | null {
  return value === null || typeof value === "string";
}

/** A provider description, or null for null; anything else fails. */
export function parseProviderInfo(value: unknown): ProviderInfo | null {
  if (value === null) return null;
  if (!isObject(value)) throw invalidResponse();
  const source = oneOf(member(value, "source"), SOURCES);
  const format = oneOf(member(value, "format"), FORMATS);
  const baseUrl = member(value, "base_url");
  const model = member(value, "model");
  if (source === undefined || format === undefined || typeof baseUrl !== "string" || !isTextOrNull(model)) {
    throw invalidResponse();
  }
  return { source, format, base_url: baseUrl, model };
}

export function parseModelReport(answer: unknown): ModelReport {
  const status = oneOf(member(answer, "status"), STATUSES);
  const envFile = member(answer, "env_file");
  const defaultModel = member(answer, "default_model");
  if (status === undefined || typeof envFile !== "string" || !isTextOrNull(defaultModel)) throw invalidResponse();
  return {
    env_file: envFile,
    default_model: defaultModel,
    manual: parseProviderInfo(member(answer, "manual")),
    provider: parseProviderInfo(member(answer, "provider")),
    status,
  };
}

/** The models a provider offers, in order; a repeated id keeps its first. */
export function parseModelCatalog(answer: unknown): ModelOption[] {
  const models = member(answer, "models");
  if (!Array.isArray(models)) throw invalidResponse();
  const taken = new Set<string>();
  const options: ModelOption[] = [];
  for (const model of models) {
    const id = member(model, "id");
    const name = member(model, "name");
    if (typeof id !== "string" || !hasContent(id) || typeof name !== "string" || !hasContent(name)) {
      throw invalidResponse();
    }
    if (taken.has(id)) continue;
    taken.add(id);
    options.push({ id, name });
  }
  return options;
}
