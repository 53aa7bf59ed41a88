// Which vendor's logo to show beside a model: told by the model id first,
// then by the host of the provider's base URL.

export const VENDOR_KEYS = [
  "openai",
  "claude",
  "deepseek",
  "kimi",
  "gemini",
  "qwen",
  "zhipu",
  "grok",
  "doubao",
  "minimax",
  "mistral",
] as const;

export type VendorKey = (typeof VENDOR_KEYS)[number];

/** Model id patterns, tried in this order; the first match anywhere in the id wins. */
const ID_RULES: readonly (readonly [RegExp, VendorKey])[] = [
  [/claude/i, "claude"],
  [/deepseek/i, "deepseek"],
  [/kimi|moonshot/i, "kimi"],
  [/gemini|gemma/i, "gemini"],
  [/qwen|qwq/i, "qwen"],
  // glm, optionally after "chat", at the start or after anything but a Latin letter.
  [/(^|[^a-z])(chat)?glm/i, "zhipu"],
  [/grok/i, "grok"],
  [/doubao/i, "doubao"],
  [/minimax|abab/i, "minimax"],
  [/mistral|mixtral|codestral|ministral|magistral|devstral|pixtral/i, "mistral"],
  // chatgpt, gpt or o and digits as a whole segment of the id.
  [/(^|[/_-])(chatgpt|gpt|o\d+)([-_.]|$)/i, "openai"],
];

/**
 * The API hosts of each vendor's service. A host matches when it equals one
 * of them or is a sub-domain of one. The rules are tried in this order.
 */
export const VENDOR_HOSTS: readonly (readonly [VendorKey, readonly string[]])[] = [
  ["openai", ["openai.com"]],
  ["claude", ["anthropic.com", "claude.ai"]],
  ["deepseek", ["deepseek.com"]],
  ["kimi", ["moonshot.cn", "moonshot.ai", "kimi.com"]],
  ["gemini", ["generativelanguage.googleapis.com", "aiplatform.googleapis.com"]],
  ["qwen", ["dashscope.aliyuncs.com", "dashscope-intl.aliyuncs.com"]],
  ["zhipu", ["bigmodel.cn", "z.ai"]],
  ["grok", ["x.ai"]],
  ["doubao", ["volces.com", "volcengineapi.com"]],
  ["minimax", ["minimax.io", "minimaxi.com", "minimax.chat"]],
  ["mistral", ["mistral.ai"]],
];

function vendorOfHost(host: string): VendorKey | undefined {
  for (const [vendor, domains] of VENDOR_HOSTS) {
    if (domains.some((domain) => host === domain || host.endsWith(`.${domain}`))) return vendor;
  }
  return undefined;
}

function hostOf(baseUrl: string): string | undefined {
  try {
    return new URL(baseUrl).hostname.toLowerCase();
  } catch {
    return undefined;
  }
}

/** The vendor whose logo belongs to a model, or none. */
export function providerVendor(
  modelId: string | null | undefined,
  baseUrl: string | null | undefined,
): VendorKey | undefined {
  if (typeof modelId === "string" && modelId !== "") {
    for (const [pattern, vendor] of ID_RULES) {
      if (pattern.test(modelId)) return vendor;
    }
  }
  if (typeof baseUrl !== "string" || baseUrl === "") return undefined;
  const host = hostOf(baseUrl);
  return host === undefined ? undefined : vendorOfHost(host);
}
