// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import {
  Avatar, Button, Dialog, DialogHeader, Form, HStack, Heading, IconButton, Layout, LayoutContent, RadioList, revealInDialog,
  SegmentedControl, Selector, Text, TextInput, ThemeProvider, VStack, defineTheme, type SelectorEntry,
} from ".";
import { selectorGroups } from "./Selector";

const theme = defineTheme({ name: "test", extends: "neutral", tokens: {} });
let prefersDark = false;

beforeAll(() => {
  // The page runs in a real browser; here the media queries are answered
  // by hand: reduced motion (so the kit's transitions finish at once) and
  // the colour scheme the test asks for.
  window.matchMedia = (query: string) =>
    ({
      matches: query.includes("reduce") || (query.includes("dark") && prefersDark),
      media: query,
      onchange: null,
      addEventListener: () => {},
      removeEventListener: () => {},
      addListener: () => {},
      removeListener: () => {},
      dispatchEvent: () => false,
    }) as MediaQueryList;
  window.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
  Element.prototype.scrollIntoView ??= () => {};
});

afterEach(() => {
  cleanup();
  window.localStorage.clear();
  document.documentElement.removeAttribute("data-theme");
  document.documentElement.removeAttribute("data-mantine-color-scheme");
  prefersDark = false;
});

function inTheme(ui: React.ReactNode, mode: "system" | "light" | "dark" = "system") {
  return render(
    <ThemeProvider theme={theme} mode={mode}>
      {ui}
    </ThemeProvider>,
  );
}

describe("ThemeProvider", () => {
  it.each([false, true])("follows the system (dark %s) without storing anything or forcing data-theme", (dark) => {
    prefersDark = dark;
    const setItem = vi.spyOn(Storage.prototype, "setItem");
    inTheme(<Text>hello</Text>);
    expect(document.documentElement.getAttribute("data-mantine-color-scheme")).toBe(dark ? "dark" : "light");
    expect(document.documentElement.hasAttribute("data-theme")).toBe(false);
    expect(setItem).not.toHaveBeenCalled();
    expect(window.localStorage.length).toBe(0);
    setItem.mockRestore();
  });

  it("writes a forced mode as data-theme and removes it when unmounted", () => {
    prefersDark = true;
    const view = inTheme(<Text>hello</Text>, "light");
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");
    expect(document.documentElement.getAttribute("data-mantine-color-scheme")).toBe("light");
    view.unmount();
    expect(document.documentElement.hasAttribute("data-theme")).toBe(false);
  });

  it("emits the theme's tokens for the kit's components", () => {
    inTheme(<Text>hello</Text>);
    const css = [...document.querySelectorAll("style")].map((s) => s.textContent).join("\n");
    expect(css).toContain("--color-background-surface");
    expect(css).toContain("--mantine-color-body: var(--color-background-surface)");
  });
});

describe("buttons", () => {
  it.each([
    ["primary", "var(--color-accent)"],
    ["ghost", "transparent"],
    ["destructive", "var(--color-error)"],
  ] as const)("gives the %s variant its colours", (variant, background) => {
    inTheme(<Button label="Go" variant={variant} />);
    const button = screen.getByRole("button", { name: "Go" });
    expect(button.getAttribute("data-variant")).toBe(variant);
    expect(button.getAttribute("type")).toBe("button");
    expect(button.style.getPropertyValue("--button-bg")).toBe(background);
  });

  it("blocks and marks a loading button", () => {
    const click = vi.fn();
    inTheme(<Button label="Save" isLoading onClick={click} />);
    const button = screen.getByRole("button", { name: /Save/ });
    expect(button.getAttribute("aria-busy")).toBe("true");
    fireEvent.click(button);
    expect(click).not.toHaveBeenCalled();
  });

  it("names an icon button by its label and passes aria attributes through", () => {
    inTheme(<IconButton label="Refresh · Online" icon={<svg />} aria-current="page" isDisabled />);
    const button = screen.getByRole("button", { name: "Refresh · Online" });
    expect(button.getAttribute("aria-current")).toBe("page");
    expect((button as HTMLButtonElement).disabled).toBe(true);
  });
});

describe("text and headings", () => {
  it("announces a different heading level when asked", () => {
    inTheme(
      <>
        <Heading level={3} accessibilityLevel={2}>Empty</Heading>
        <Heading level={1}>Title</Heading>
      </>,
    );
    expect(screen.getByRole("heading", { level: 2, name: "Empty" }).tagName).toBe("H3");
    expect(screen.getByRole("heading", { level: 1, name: "Title" }).hasAttribute("aria-level")).toBe(false);
  });

  it("clamps text to the given number of lines", () => {
    inTheme(<Text maxLines={2}>long</Text>);
    expect(screen.getByText("long").getAttribute("data-clamp")).toBe("2");
  });
});

// The web view keeps the computed style of every inline style it has
// resolved until the page's style sheets change, and the kit's parts are
// made again for every message a conversation shows: they carry what they
// were asked for as attributes that the kit's style sheets read.
describe("the kit's settings travel as attributes, never as an inline style", () => {
  it.each([
    {
      name: "a row",
      ui: <HStack gap={2.5} padding={[1, 4]} align="start" justify="between" wrap>row</HStack>,
      attributes: { "data-gap": "2-5", "data-padding-block": "1", "data-padding-inline": "4", "data-align": "start", "data-justify": "between", "data-wrap": "true" },
    },
    {
      name: "a column padded all round with its own inline padding",
      ui: <VStack padding={3} paddingInline={0.5}>column</VStack>,
      attributes: { "data-direction": "column", "data-padding-block": "3", "data-padding-inline": "0-5" },
    },
    { name: "clamped text", ui: <Text maxLines={3}>text</Text>, attributes: { "data-clamp": "3" } },
    { name: "an avatar", ui: <Avatar name="Ann Lee" size="sm" />, attributes: { "data-size": "sm" } },
    {
      name: "an icon button",
      ui: <IconButton label="Reply" icon={<svg />} variant="primary" size="sm" />,
      attributes: { "data-variant": "primary", "data-size": "sm" },
    },
    { name: "a busy icon button", ui: <IconButton label="Refresh" icon={<svg />} isLoading />, attributes: { "data-loading": "true", "aria-busy": "true" } },
    { name: "a layout's content", ui: <LayoutContent padding={4}>content</LayoutContent>, attributes: { "data-padding-block": "4" } },
  ])("$name", ({ ui, attributes }) => {
    const { container } = inTheme(<div data-testid="part">{ui}</div>);
    const part = screen.getByTestId("part").firstElementChild as HTMLElement;
    for (const [name, value] of Object.entries(attributes)) expect(part.getAttribute(name), name).toBe(value);
    const styled = [...container.querySelectorAll("[style]")].filter((element) => !element.closest(".mantine-Loader-root"));
    expect(styled.map((element) => element.className)).toEqual([]);
  });
});

describe("Dialog", () => {
  function Harness({ onOpenChange }: { onOpenChange: (open: boolean) => void }) {
    return (
      <Dialog isOpen onOpenChange={onOpenChange} aria-describedby="why">
        <Layout
          header={<DialogHeader title="Send again…" onOpenChange={onOpenChange} />}
          content={
            <LayoutContent padding={4}>
              <p id="why">Sending again may deliver a duplicate.</p>
            </LayoutContent>
          }
        />
      </Dialog>
    );
  }

  it("is named by its header, described by the given element and closes in English", async () => {
    const change = vi.fn();
    inTheme(<Harness onOpenChange={change} />);
    const dialog = await screen.findByRole("dialog", { name: "Send again…" });
    expect(dialog.getAttribute("aria-describedby")).toBe("why");
    fireEvent.click(within(dialog).getByRole("button", { name: "Close dialog" }));
    expect(change).toHaveBeenLastCalledWith(false);
  });

  it("asks to close on Escape", async () => {
    const change = vi.fn();
    inTheme(<Harness onOpenChange={change} />);
    const dialog = await screen.findByRole("dialog");
    fireEvent.keyDown(dialog, { key: "Escape" });
    expect(change).toHaveBeenCalledWith(false);
  });
});

describe("revealInDialog", () => {
  // jsdom lays nothing out: the boxes are given. The dialog shows 35 to 665
  // on the screen, its header covers the top down to 97.
  function frame(scrollTop: number) {
    const dialog = document.createElement("div");
    dialog.className = "kit-dialog";
    const header = document.createElement("div");
    header.className = "kit-layout-header";
    const line = document.createElement("p");
    dialog.append(header, line);
    document.body.append(dialog);
    const box = (top: number, bottom: number) => () => ({ top, bottom, left: 0, right: 500, width: 500, height: bottom - top, x: 0, y: top, toJSON: () => ({}) });
    dialog.getBoundingClientRect = box(35, 665);
    Object.defineProperty(dialog, "clientHeight", { value: 630 });
    header.getBoundingClientRect = box(36, 97);
    dialog.scrollTop = scrollTop;
    return { dialog, line, at: (top: number, bottom: number) => (line.getBoundingClientRect = box(top, bottom)) };
  }
  const cases: Array<[string, number, number, number]> = [
    ["half under the header comes down below it", 81, 105, 252 - 16],
    ["above the header comes down below it", -40, -16, 252 - 137],
    ["below the bottom edge comes up to it", 660, 684, 252 + 19],
    ["in view stays", 300, 324, 252],
  ];
  it.each(cases)("a line %s", (_, top, bottom, scrolled) => {
    const { dialog, line, at } = frame(252);
    at(top, bottom);
    revealInDialog(line);
    expect(dialog.scrollTop).toBe(scrolled);
    dialog.remove();
  });
});

describe("TextInput", () => {
  it("keeps a hidden label accessible and clears to the empty text", () => {
    function Harness() {
      const [value, setValue] = useState("abc");
      return <TextInput label="Find a conversation" isLabelHidden type="search" hasClear value={value} onChange={setValue} />;
    }
    inTheme(<Harness />);
    const input = screen.getByLabelText("Find a conversation") as HTMLInputElement;
    expect(input.type).toBe("search");
    expect(input.getAttribute("spellcheck")).toBe("false");
    fireEvent.click(screen.getByRole("button", { name: "Clear" }));
    expect(input.value).toBe("");
    expect(screen.queryByRole("button", { name: "Clear" })).toBeNull();
  });
});

describe("Form", () => {
  // Enter in a field of the form: the field, how the key came, whether the field took it itself.
  const cases: [string, string, Partial<KeyboardEventInit> & { isComposing?: boolean }, boolean, boolean][] = [
    ["a text field", "Name", {}, false, true],
    ["a password field", "Key", {}, false, true],
    ["a URL field", "Address", {}, false, true],
    ["a text area, where Enter breaks the line", "Notes", {}, false, false],
    ["a check box", "Remember", {}, false, false],
    ["a field while an input method composes", "Name", { isComposing: true }, false, false],
    ["a field that took the key itself", "Name", {}, true, false],
  ];
  it.each(cases)("Enter in %s: sends only where a form element would, without being one", (_, label, init, taken, sends) => {
    const onSubmit = vi.fn();
    render(
      <Form aria-label="Settings" onSubmit={onSubmit}>
        <input aria-label="Name" onKeyDown={(event) => taken && event.preventDefault()} />
        <input aria-label="Key" type="password" />
        <input aria-label="Address" type="url" />
        <textarea aria-label="Notes" />
        <input aria-label="Remember" type="checkbox" />
      </Form>,
    );
    fireEvent.keyDown(screen.getByLabelText(label), { key: "Enter", ...init });
    fireEvent.keyDown(screen.getByLabelText(label), { key: "a" });
    expect(onSubmit).toHaveBeenCalledTimes(sends ? 1 : 0);
    // Named, it is a form to assistive technology; the page holds no form element.
    expect(screen.getByRole("form", { name: "Settings" })).toBeTruthy();
    expect(document.querySelector("form")).toBeNull();
  });
});

describe("Selector", () => {
  const options: SelectorEntry[] = [
    { value: "openai", label: "OpenAI-compatible" },
    { value: "anthropic", label: "Anthropic" },
    { type: "divider" },
    { value: "automatic", label: "Automatic" },
  ];

  it("groups options between dividers and filters them by label", () => {
    expect(selectorGroups(options, "").map((g) => g.map((o) => o.value))).toEqual([
      ["openai", "anthropic"],
      ["automatic"],
    ]);
    expect(selectorGroups(options, " AUTO ").map((g) => g.map((o) => o.value))).toEqual([["automatic"]]);
    expect(selectorGroups(options, "nothing")).toEqual([]);
    expect(selectorGroups([{ type: "divider" }, { type: "divider" }], "")).toEqual([]);
  });

  it("shows the chosen label, offers the options and reports a choice", async () => {
    const change = vi.fn();
    inTheme(<Selector label="Provider selection" options={options} value="openai" onChange={change} />);
    const target = screen.getByRole("button", { name: /Provider selection/ });
    expect(target.textContent).toContain("OpenAI-compatible");
    fireEvent.click(target);
    fireEvent.click(await screen.findByRole("option", { name: "Automatic" }));
    expect(change).toHaveBeenCalledWith("automatic");
  });

  it("clears the choice and shows the empty text without options", async () => {
    const change = vi.fn();
    inTheme(
      <Selector label="Model" options={[]} value={null} onChange={change} emptyText="No models" placeholder="Pick" />,
    );
    fireEvent.click(screen.getByRole("button", { name: /Model/ }));
    expect(await screen.findByText("No models")).toBeTruthy();
    cleanup();
    inTheme(<Selector label="Model" options={options} value="anthropic" onChange={change} hasClear />);
    fireEvent.click(screen.getByRole("button", { name: "Clear selection" }));
    expect(change).toHaveBeenCalledWith(null);
  });
});

describe("choices", () => {
  it("reports the picked radio item", () => {
    const change = vi.fn();
    inTheme(
      <RadioList
        label="File access"
        value={null}
        onChange={change}
        items={[
          { value: "workspace-read", label: "Read-only" },
          { value: "workspace-full", label: "Read/write" },
        ]}
      />,
    );
    fireEvent.click(screen.getByRole("radio", { name: "Read/write" }));
    expect(change).toHaveBeenCalledWith("workspace-full");
  });

  it("reports the picked segment", () => {
    const change = vi.fn();
    inTheme(
      <SegmentedControl
        label="Filter"
        value="all"
        onChange={change}
        items={[
          { value: "all", label: "All" },
          { value: "unread", label: "Unread" },
        ]}
      />,
    );
    expect(screen.getByRole("radiogroup", { name: "Filter" })).toBeTruthy();
    fireEvent.click(screen.getByRole("radio", { name: "Unread" }));
    expect(change).toHaveBeenCalledWith("unread");
  });
});
