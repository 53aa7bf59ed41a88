// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";

afterEach(cleanup);

it("shows the text as written until Markdown has loaded, then renders it", async () => {
  // A fresh copy of the modules: the test set-up has loaded the renderer in
  // the shared one.
  vi.resetModules();
  const { MarkdownText } = await import("../MarkdownText");
  const { container } = render(<MarkdownText text={"**bold** and $x^2$"} />);
  expect(container.querySelector(".markdown-pending")?.textContent).toBe("**bold** and $x^2$");
  expect((await screen.findByText("bold")).tagName).toBe("STRONG");
  expect(container.querySelector(".markdown-pending")).toBeNull();
  expect(container.querySelector(".katex")).not.toBeNull();
});
