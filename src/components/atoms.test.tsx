// @vitest-environment jsdom
import { CloudIcon } from "@heroicons/react/24/outline";
import { cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { translator } from "../i18n";
import {
  BrandSymbol, EmptyPane, Identity, Notice, RowControl, ToolButton, UnreadBadge, VisibilitySymbol, copyText, roomTitle,
} from ".";
import { renderInKit } from "./testKit";

const en = translator("en");
const zh = translator("zh-CN");

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe("UnreadBadge", () => {
  it.each([
    [0, null],
    [-3, null],
    [Number.NaN, null],
    [1, "1"],
    [99, "99"],
    [100, "99+"],
    [1234, "99+"],
  ])("count %s shows %s", (count, shown) => {
    const { container } = renderInKit(<UnreadBadge count={count} t={en} />);
    const badge = container.querySelector(".unread");
    if (shown === null) {
      expect(badge).toBeNull();
      return;
    }
    expect(badge?.querySelector(".kit-text")?.textContent).toBe(shown);
    // The name carries the exact count even where the text is capped.
    expect(screen.getByRole("img", { name: `${count} unread` })).toBe(badge);
  });
});

describe("ToolButton", () => {
  it("without a visible label names the icon button and marks the current page", () => {
    const click = vi.fn();
    renderInKit(<ToolButton label="Topics" icon={CloudIcon} current onClick={click} />);
    const button = screen.getByRole("button", { name: "Topics" });
    expect(button.textContent).toBe("");
    expect(button.getAttribute("aria-current")).toBe("page");
    fireEvent.click(button);
    expect(click).toHaveBeenCalledOnce();
  });

  it.each([
    [{ destructive: true, primary: true }, "destructive"],
    [{ primary: true }, "primary"],
    [{}, "ghost"],
  ])("with %o has the variant %s", (flags, variant) => {
    renderInKit(<ToolButton label="Go" icon={CloudIcon} labeled {...flags} />);
    const button = screen.getByRole("button", { name: "Go" });
    expect(button.textContent).toContain("Go");
    expect(button.getAttribute("data-variant")).toBe(variant);
    expect(button.hasAttribute("aria-current")).toBe(false);
  });

  it("busy or disabled blocks the click", () => {
    const click = vi.fn();
    renderInKit(
      <>
        <ToolButton label="Busy" icon={CloudIcon} labeled busy onClick={click} />
        <ToolButton label="Off" icon={CloudIcon} disabled onClick={click} />
      </>,
    );
    const busy = screen.getByRole("button", { name: /Busy/ });
    expect(busy.getAttribute("aria-busy")).toBe("true");
    fireEvent.click(busy);
    fireEvent.click(screen.getByRole("button", { name: "Off" }));
    expect(click).not.toHaveBeenCalled();
  });
});

describe("Identity", () => {
  it("a person is the avatar alone; an agent is an image named with its presence", () => {
    const { container, rerender } = renderInKit(<Identity name="Ada" t={en} />);
    const span = container.querySelector(".identity");
    expect(span?.getAttribute("role")).toBeNull();
    expect(span?.querySelector(".agent-mark")).toBeNull();
    rerender(<Identity name="Scout" presence="online" t={zh} />);
    const agent = screen.getByRole("img", { name: "Scout · 在线" });
    expect(agent.getAttribute("data-presence")).toBe("online");
    expect(agent.querySelector(".agent-mark title")?.textContent).toBe("在线");
  });
});

describe("VisibilitySymbol", () => {
  it.each([
    ["public", "Public"],
    ["private", "Private"],
    ["unlisted", "Unlisted"],
  ])("%s is named %s", (value, name) => {
    renderInKit(<VisibilitySymbol value={value} t={en} />);
    expect(screen.getByRole("img", { name }).className).toBe("inline-symbol");
  });

  it("an empty value shows nothing", () => {
    const { container } = renderInKit(<VisibilitySymbol value="" t={en} />);
    expect(container.querySelector(".inline-symbol")).toBeNull();
  });
});

describe("small frames", () => {
  it("EmptyPane is a section with a level-2 heading, its description and actions", () => {
    renderInKit(
      <EmptyPane title="Nothing here" description="Pick a topic">
        <button type="button">Act</button>
      </EmptyPane>,
    );
    const heading = screen.getByRole("heading", { level: 2, name: "Nothing here" });
    const pane = heading.closest("section");
    expect(pane?.className).toContain("empty-pane");
    expect(pane?.textContent).toContain("Pick a topic");
    expect(screen.getByRole("button", { name: "Act" })).toBeTruthy();
  });

  it("Notice shows a status only when it has something to say", () => {
    const { rerender, container } = renderInKit(<Notice>{""}</Notice>);
    expect(container.querySelector(".notice")).toBeNull();
    rerender(<Notice>Saved</Notice>);
    expect(screen.getByRole("status").textContent).toBe("Saved");
  });

  it("RowControl is a plain button whatever type is asked for, and passes its attributes on", () => {
    const click = vi.fn();
    renderInKit(
      <RowControl compact aria-label="Row" onClick={click}>
        <span>One</span>
      </RowControl>,
    );
    const row = screen.getByRole("button", { name: "Row" });
    expect(row.getAttribute("type")).toBe("button");
    expect(row.className).toBe("row-control");
    fireEvent.click(row);
    expect(click).toHaveBeenCalledOnce();
  });

  it("BrandSymbol is hidden from assistive technology and not focusable", () => {
    const { container } = renderInKit(<BrandSymbol aria-hidden={false} />);
    const svg = container.querySelector("svg");
    expect(svg?.getAttribute("aria-hidden")).toBe("true");
    expect(svg?.getAttribute("focusable")).toBe("false");
    expect(svg?.querySelectorAll("path")).toHaveLength(3);
  });
});

describe("copyText", () => {
  it.each([
    ["writes and resolves true", { writeText: () => Promise.resolve() }, true],
    ["resolves false when the write is refused", { writeText: () => Promise.reject(new Error("denied")) }, false],
    ["resolves false when the call throws", { writeText: () => { throw new Error("gone"); } }, false],
    ["resolves false without a clipboard", undefined, false],
  ])("%s", async (_, clipboard, expected) => {
    vi.stubGlobal("navigator", { clipboard });
    await expect(copyText("ABCD-1234")).resolves.toBe(expected);
  });
});

describe("roomTitle", () => {
  it("translates the system room's title and keeps every other name", () => {
    expect(roomTitle({ system: true, name: "System messages" }, zh)).toBe("系统消息");
    expect(roomTitle({ system: false, name: "Ada" }, zh)).toBe("Ada");
  });
});
