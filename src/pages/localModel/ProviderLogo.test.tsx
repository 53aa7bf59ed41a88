// @vitest-environment jsdom
import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { LOGOS, ProviderLogo } from "./ProviderLogo";
import { VENDOR_KEYS } from "./providerVendor";

afterEach(cleanup);

describe("ProviderLogo", () => {
  it("has a drawing for every vendor, in the 24 box, hidden from assistive technology", () => {
    expect(Object.keys(LOGOS)).toEqual([...VENDOR_KEYS]);
    for (const vendor of VENDOR_KEYS) {
      const { container } = render(<ProviderLogo vendor={vendor} size={28} className="overview-model-logo" />);
      const svg = container.querySelector("svg")!;
      expect(svg.getAttribute("class")).toBe("provider-logo overview-model-logo");
      expect(svg.dataset.provider).toBe(vendor);
      expect(svg.getAttribute("viewBox")).toBe("0 0 24 24");
      expect([svg.getAttribute("width"), svg.getAttribute("height")]).toEqual(["28", "28"]);
      expect(svg.getAttribute("aria-hidden")).toBe("true");
      expect(svg.getAttribute("focusable")).toBe("false");
      expect(svg.children.length).toBeGreaterThan(0);
      // Bundled shapes only: nothing that could load from elsewhere.
      expect(svg.innerHTML).not.toMatch(/href|<image|http/);
      cleanup();
    }
  });

  it("draws the text-coloured marks in the current colour", () => {
    const { container } = render(
      <>
        <ProviderLogo vendor="openai" size={16} />
        <ProviderLogo vendor="grok" size={16} />
      </>,
    );
    for (const svg of container.querySelectorAll("svg")) expect(svg.getAttribute("fill")).toBe("currentColor");
  });

  it("gives each shown gradient logo its own ids", () => {
    const { container } = render(
      <>
        <ProviderLogo vendor="gemini" size={16} />
        <ProviderLogo vendor="gemini" size={16} />
      </>,
    );
    const ids = [...container.querySelectorAll("linearGradient")].map((node) => node.id);
    expect(new Set(ids).size).toBe(2);
    const fills = [...container.querySelectorAll("path")].map((node) => node.getAttribute("fill"));
    expect(fills).toEqual(ids.map((id) => `url(#${id})`));
  });
});
