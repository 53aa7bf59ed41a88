// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { renderInKit } from "../../components/testKit";
import { translator } from "../../i18n";
import type { ModelReport, ProviderInfo } from "../../model";
import { useDesktopView, type DesktopRequest, type DesktopStore } from "../../store";
import { signedInStore } from "../home/testHome";
import { ModelConfiguration } from "./ModelConfiguration";

afterEach(() => {
  cleanup();
  window.localStorage.clear();
});

const saved: ProviderInfo = { source: "desktop", format: "openai", base_url: "https://llm.example/v1", model: "m-1" };
const report = (patch: Partial<ModelReport> = {}): ModelReport => ({
  env_file: "/home/me/.quendral/env", default_model: null, manual: null, provider: null, status: "missing", ...patch,
});
const catalog = (count: number) => ({ models: Array.from({ length: count }, (_, i) => ({ id: `m-${i + 1}`, name: i === 0 ? "m-1" : `Model ${i + 1}` })) });

interface Pending {
  request: DesktopRequest;
  resolve: (value: unknown) => void;
  reject: (error: unknown) => void;
}

/** A store whose every request waits until the test answers it. */
function dialog(initial: ModelReport | undefined) {
  const pending: Pending[] = [];
  const { store, sent } = signedInStore(
    (request) => new Promise((resolve, reject) => void pending.push({ request, resolve, reject })),
    { localModel: initial ? { report: initial } : {} },
  );
  function View({ desktop }: { desktop: DesktopStore }) {
    const view = useDesktopView(desktop);
    return <ModelConfiguration desktop={desktop} view={view} t={translator("en")} />;
  }
  renderInKit(<View desktop={store} />);
  /** Answers the oldest request still waiting, which must have this op. */
  const answer = async (op: string, outcome: { ok: unknown } | { error: unknown }) => {
    const next = pending.shift();
    expect(next?.request.op).toBe(op);
    await act(async () => {
      if ("ok" in outcome) next!.resolve(outcome.ok);
      else next!.reject(outcome.error);
    });
  };
  return { store, sent, answer, pending };
}

const field = (label: RegExp) => screen.getByLabelText(label) as HTMLInputElement;
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const type = (label: RegExp, value: string) => fireEvent.change(field(label), { target: { value } });
const status = () => screen.getAllByRole("status").map((node) => node.textContent);
/** An option of the open drop-down (the kit renders it a moment after the click). */
const findOption = (label: string) =>
  waitFor(() => {
    const found = [...document.querySelectorAll<HTMLElement>("[role=option]")].find((node) => node.textContent === label);
    if (!found) throw new Error(`no option ${label}`);
    return found;
  });
const choose = async (label: string, option: string) => {
  fireEvent.click(screen.getByRole("button", { name: new RegExp(`^${label}`) }));
  fireEvent.click(await findOption(option));
};

describe("model configuration", () => {
  it("reads the report when there is none and shows the facts of the one it gets", async () => {
    const { sent, answer } = dialog(undefined);
    expect(sent.map((request) => request.op)).toEqual(["local_model"]);
    expect(screen.getByText("Reading local model settings…")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Refresh model status" })).toBeNull();
    await answer("local_model", { ok: report({ provider: { ...saved, model: "claude-haiku" }, manual: saved, status: "connected" }) });
    const facts = document.querySelector("dl.device-facts") as HTMLElement;
    expect(within(facts).getByText("claude-haiku").closest(".model-effective")!.querySelector("[data-provider='claude']")).toBeTruthy();
    expect(within(facts).getByText("Manual (Desktop)")).toBeTruthy();
    expect(within(facts).getByText("OpenAI-compatible")).toBeTruthy();
    expect(within(facts).getByText("https://llm.example/v1")).toBeTruthy();
    const live = within(facts).getByRole("status");
    expect(live.textContent).toBe("Last request succeeded");
    // The list holds only its terms and descriptions.
    expect(new Set([...facts.children].map((child) => child.tagName))).toEqual(new Set(["DT", "DD"]));
    expect(live.parentElement?.tagName).toBe("DD");
  });

  it("tests the saved model: everything waits while the test runs", async () => {
    const { sent, answer } = dialog(report({ provider: saved, manual: saved, status: "unverified" }));
    fireEvent.click(button("Test current model"));
    expect(sent.at(-1)).toMatchObject({ op: "check_local_model" });
    expect(screen.getByText("Testing connection…")).toBeTruthy();
    for (const name of ["Test current model", "Refresh model status", "Save and apply", "Get model list"]) {
      expect(button(name).disabled).toBe(true);
    }
    expect(field(/Base URL/).disabled).toBe(true);
    await answer("check_local_model", { error: { status: 409, code: "model_settings_changed" } });
    expect(screen.getByText(/The provider or model changed during the test/)).toBeTruthy();
    expect(button("Test current model").disabled).toBe(true);
    expect(button("Refresh model status").disabled).toBe(false);
  });
});

describe("the outcome of an operation", () => {
  // It shows where the person is looking: beside the buttons that started
  // it, not at the top of the dialog, which they may have scrolled away.
  const after = (node: Node, reference: Node) => Boolean(reference.compareDocumentPosition(node) & Node.DOCUMENT_POSITION_FOLLOWING);

  it("of a test shows under the test's buttons", async () => {
    const { answer } = dialog(report({ provider: saved, manual: saved, status: "unverified" }));
    fireEvent.click(button("Test current model"));
    await answer("check_local_model", { ok: report({ provider: saved, manual: saved, status: "connected" }) });
    const result = screen.getByText("Connection status: Last request succeeded");
    expect(after(result, button("Refresh model status"))).toBe(true);

    fireEvent.click(button("Test current model"));
    await answer("check_local_model", { error: { status: 409, code: "model_settings_changed" } });
    const notice = screen.getByText(/The provider or model changed during the test/);
    expect(notice.getAttribute("role")).toBe("status");
    expect(after(notice, button("Refresh model status"))).toBe(true);
    expect(screen.queryByText("Connection status: Last request succeeded")).toBeNull();
  });

  it("of the first read, which no button started, stands at the top; a read from the button shows under the buttons", async () => {
    const { answer } = dialog(undefined);
    await answer("local_model", { error: { status: 503, code: "daemon_unavailable" } });
    const first = screen.getByText(/^Couldn’t read local model settings/);
    expect(after(button("Refresh model status"), first)).toBe(true);

    fireEvent.click(button("Refresh model status"));
    await answer("local_model", { error: { status: 503, code: "daemon_unavailable" } });
    const again = screen.getByText(/^Couldn’t read local model settings/);
    expect(after(again, button("Refresh model status"))).toBe(true);
  });

  it("of a save shows under the form's buttons, in a line kept for it", async () => {
    const { answer } = dialog(report());
    const line = document.querySelector(".model-save-outcome")!;
    expect(line.textContent).toBe("");
    type(/Base URL/, "https://llm.example/v1");
    type(/API key/, "sk-1");
    fireEvent.click(button("Get model list"));
    await answer("list_local_models", { ok: catalog(2) });
    await choose("Model", "Model 2 · m-2");
    fireEvent.click(button("Save and apply"));
    const chosen = { ...saved, model: "m-2" };
    await answer("save_local_model", { ok: report({ manual: chosen, provider: chosen, status: "unverified" }) });
    expect(screen.getByText("Local model settings saved.")).toBe(line);
    expect(after(line, button("Save and apply"))).toBe(true);
    expect(after(button("Test current model"), line)).toBe(true);
    // The form starts afresh from the saved report: the saved model shows
    // among the facts, and the model field waits for a new listing.
    expect(within(document.querySelector("dl.device-facts") as HTMLElement).getByText("m-2")).toBeTruthy();
    expect(screen.getByRole("button", { name: /^Model/ }).textContent).toContain("Select a returned model");
  });
});

describe("model form", () => {
  it("opens on OpenAI-compatible and offers automatic only when there is something to remove", async () => {
    dialog(report());
    expect(screen.getByRole("button", { name: /Provider selection/ }).textContent).toContain("OpenAI-compatible");
    expect(field(/Base URL/).value).toBe("");
    expect(button("Save and apply").disabled).toBe(true);
    fireEvent.click(button("Use automatic configuration"));
    expect(screen.getByText(/Use the Daemon environment first/)).toBeTruthy();
    expect(screen.getByText("/home/me/.quendral/env", { selector: "code" })).toBeTruthy();
    expect(screen.queryByText(/Saving Automatic removes/)).toBeNull();
    expect(button("Save and apply").disabled).toBe(true);
    cleanup();
    dialog(report({ default_model: "x" }));
    await choose("Provider selection", "Automatic");
    expect(button("Save and apply").disabled).toBe(false);
  });

  it("lists a provider's models with the key, saves the chosen one, then forgets the key", async () => {
    const { store, sent, answer } = dialog(report());
    expect(button("Get model list").disabled).toBe(true);
    type(/Base URL/, "  https://llm.example/v1// ");
    expect(button("Get model list").disabled).toBe(true);
    type(/API key/, "sk-secret");
    expect(screen.getByText("Enter a new key for this provider and Base URL.")).toBeTruthy();
    expect(status()).toContain("Enter the URL and key, then get the model list. Your current configuration stays active until you save.");
    fireEvent.click(button("Get model list"));
    expect(status()).toContain("Getting the complete model list…");
    expect(sent.at(-1)).toEqual({
      op: "list_local_models",
      revision: "rev-1",
      connection: { format: "openai", base_url: "https://llm.example/v1", key: "sk-secret" },
    });
    await answer("list_local_models", { ok: catalog(3) });
    expect(status()).toContain("Choose a returned model, then save and apply. Listing does not test inference.");
    expect(button("Refresh model list")).toBeTruthy();
    expect(button("Save and apply").disabled).toBe(true);
    await choose("Model", "Model 2 · m-2");
    fireEvent.click(button("Save and apply"));
    expect(sent.at(-1)).toEqual({
      op: "save_local_model",
      revision: "rev-1",
      settings: { model: "m-2", manual: { format: "openai", base_url: "https://llm.example/v1", key: "sk-secret" } },
    });
    const after = { ...saved, model: "m-2" };
    await answer("save_local_model", { ok: report({ manual: after, provider: after, status: "unverified" }) });
    expect(screen.getByText("Local model settings saved.")).toBeTruthy();
    expect(field(/API key/).value).toBe("");
    expect(field(/Base URL/).value).toBe("https://llm.example/v1");
    expect(screen.getByText("Leave blank to keep the currently saved key for this provider and Base URL.")).toBeTruthy();
    expect(button("Save and apply").disabled).toBe(true);
    // The key went out in the list and the save request only, and the page kept it nowhere.
    expect(sent.filter((request) => JSON.stringify(request).includes("sk-secret")).map((request) => request.op))
      .toEqual(["list_local_models", "save_local_model"]);
    expect(JSON.stringify(store.get())).not.toContain("sk-secret");
    expect(document.body.innerHTML).not.toContain("sk-secret");
    expect(window.localStorage.length).toBe(0);
  });

  it("never writes the key into the page's markup, and empties the field when the form drops the key", async () => {
    const { answer } = dialog(report());
    const secret = "sk-never-in-markup";
    const inMarkup = () => field(/API key/).getAttribute("value") === secret || document.body.innerHTML.includes(secret);
    type(/Base URL/, "https://llm.example/v1");
    type(/API key/, secret);
    expect(field(/API key/).value).toBe(secret);
    expect(inMarkup()).toBe(false);
    // Enter in a field submits the form; with nothing to save it stays as it is.
    fireEvent.keyDown(field(/API key/), { key: "Enter" });
    expect(inMarkup()).toBe(false);
    fireEvent.click(button("Get model list"));
    expect(inMarkup()).toBe(false);
    await answer("list_local_models", { error: { status: 502, code: "model_catalog_rejected" } });
    expect(field(/API key/).value).toBe(secret);
    expect(inMarkup()).toBe(false);
    fireEvent.click(button("Get model list"));
    await answer("list_local_models", { ok: catalog(2) });
    expect(inMarkup()).toBe(false);
    // Another format empties the key, in the form and in the field.
    await choose("Provider selection", "Anthropic");
    expect(field(/API key/).value).toBe("");
    expect(button("Get model list").disabled).toBe(true);
  });

  it("reuses the saved key only for exactly the saved format and URL", async () => {
    const { sent, answer } = dialog(report({ manual: saved, provider: saved, status: "connected" }));
    expect(field(/Base URL/).value).toBe("https://llm.example/v1");
    expect(field(/API key/).required).toBe(false);
    type(/Base URL/, " https://llm.example/v1/ ");
    fireEvent.click(button("Get model list"));
    expect(sent.at(-1)).toMatchObject({ connection: { format: "openai", base_url: "https://llm.example/v1" } });
    expect("key" in (sent.at(-1) as { connection: object }).connection).toBe(false);
    await answer("list_local_models", { ok: catalog(2) });
    type(/Base URL/, "https://llm.example/v2");
    expect(button("Get model list").disabled).toBe(true);
    expect(screen.getByText("Enter a new key for this provider and Base URL.")).toBeTruthy();
    type(/Base URL/, "https://llm.example/v1");
    await choose("Provider selection", "Anthropic");
    expect(field(/API key/).required).toBe(true);
    expect(button("Get model list").disabled).toBe(true);
  });

  it("a key typed after a listing voids it; an answer to a voided request is dropped", async () => {
    const { answer } = dialog(report());
    type(/Base URL/, "https://llm.example");
    type(/API key/, "k1");
    fireEvent.click(button("Get model list"));
    // While the list is read only the provider fields stay usable.
    expect(button("Save and apply").disabled).toBe(true);
    expect(button("Use automatic configuration").disabled).toBe(false);
    expect(field(/API key/).disabled).toBe(false);
    type(/API key/, "k12");
    await answer("list_local_models", { ok: catalog(2) });
    expect(status()).toContain("Enter the URL and key, then get the model list. Your current configuration stays active until you save.");
    expect(screen.getByRole("button", { name: /^Model/ }).hasAttribute("disabled")).toBe(true);
    fireEvent.click(button("Get model list"));
    await answer("list_local_models", { ok: catalog(2) });
    await choose("Model", "m-1");
    expect(button("Save and apply").disabled).toBe(false);
    type(/API key/, "k123");
    expect(button("Save and apply").disabled).toBe(true);
    expect(screen.getByRole("button", { name: /^Model/ }).textContent).toContain("Select a returned model");
  });

  it("keeps the chosen model through a new listing that still holds it", async () => {
    const { answer } = dialog(report());
    type(/Base URL/, "https://llm.example");
    type(/API key/, "k");
    fireEvent.click(button("Get model list"));
    await answer("list_local_models", { ok: catalog(3) });
    await choose("Model", "Model 3 · m-3");
    fireEvent.click(button("Refresh model list"));
    expect(status()).toContain("Refreshing the complete model list…");
    await answer("list_local_models", { ok: catalog(4) });
    expect(screen.getByRole("button", { name: /^Model/ }).textContent).toContain("Model 3 · m-3");
    fireEvent.click(button("Refresh model list"));
    await answer("list_local_models", { ok: catalog(2) });
    expect(screen.getByRole("button", { name: /^Model/ }).textContent).toContain("Select a returned model");
  });

  it.each([[11, true], [10, false]])("a catalog of %i models offers a search: %s", async (count, search) => {
    const { answer } = dialog(report());
    type(/Base URL/, "https://llm.example");
    type(/API key/, "k");
    fireEvent.click(button("Get model list"));
    await answer("list_local_models", { ok: catalog(count) });
    fireEvent.click(screen.getByRole("button", { name: /^Model/ }));
    expect(await findOption("m-1")).toBeTruthy();
    expect(screen.queryByPlaceholderText("Search models") !== null).toBe(search);
  });

  it.each([
    ["model_catalog_key_required", "Enter a key, or leave it blank only to reuse the saved manual key for this exact protocol and URL."],
    ["invalid_model_connection", "Check the protocol, HTTPS service URL and key, then get the list again."],
    ["model_catalog_rejected", "The service rejected the key or its model-list permission. Check the key and permissions, then retry. Your saved configuration is unchanged."],
    ["model_catalog_unsupported", "This service does not expose a supported model list. Check its URL and models endpoint, or choose a service with catalog support."],
    ["model_catalog_malformed", "The service returned an invalid or incomplete model list. Check its catalog support and try again. Your saved configuration is unchanged."],
    ["invalid_response", "The service returned an invalid or incomplete model list. Check its catalog support and try again. Your saved configuration is unchanged."],
    ["model_catalog_limit", "The complete catalog exceeds the supported size or page limit. Use a smaller service catalog. Nothing was saved."],
    ["model_catalog_timeout", "The complete model list did not arrive in time. Check the service and retry. Your saved configuration is unchanged."],
    ["daemon_unavailable", "Couldn’t get a complete model list. Check the URL, key and service support for model listing, then retry. Your saved configuration is unchanged."],
  ])("a listing failing with %s says so in the status line only", async (code, text) => {
    const { answer } = dialog(report());
    type(/Base URL/, "https://llm.example");
    type(/API key/, "k");
    fireEvent.click(button("Get model list"));
    await answer("list_local_models", { error: { status: 502, code } });
    expect(screen.getAllByText(text)).toHaveLength(1);
    expect(screen.getByText(text).getAttribute("role")).toBe("status");
    expect(screen.getByRole("button", { name: /^Model/ }).hasAttribute("disabled")).toBe(true);
    expect(button("Get model list").disabled).toBe(false);
  });

  it("an empty catalog asks to check the URL and key", async () => {
    const { answer } = dialog(report());
    type(/Base URL/, "https://llm.example");
    type(/API key/, "k");
    fireEvent.click(button("Get model list"));
    await answer("list_local_models", { ok: { models: [] } });
    expect(status()).toContain("The service returned no models. Check the URL and key, then refresh the list.");
  });

  it("after an unconfirmed save, testing, listing and saving wait for a fresh status read", async () => {
    const { answer } = dialog(report());
    type(/Base URL/, "https://llm.example");
    type(/API key/, "k");
    fireEvent.click(button("Get model list"));
    await answer("list_local_models", { ok: catalog(1) });
    await choose("Model", "m-1");
    fireEvent.click(button("Save and apply"));
    await answer("save_local_model", { error: { status: 503, code: "daemon_unavailable" } });
    expect(screen.getByText("Couldn’t confirm the save. Refresh model status before trying again.")).toBeTruthy();
    for (const name of ["Test current model", "Refresh model list", "Save and apply"]) expect(button(name).disabled).toBe(true);
    // The form keeps its edits while it is shown.
    expect(field(/API key/).value).toBe("k");
    fireEvent.click(button("Refresh model status"));
    await answer("local_model", { ok: report() });
    expect(button("Save and apply").disabled).toBe(false);
    expect(button("Test current model").disabled).toBe(false);
  });
});
