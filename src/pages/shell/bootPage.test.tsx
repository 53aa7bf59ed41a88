// @vitest-environment jsdom
import { cleanup } from "@testing-library/react";
import { afterEach, expect, it } from "vitest";
import { renderInKit } from "../../components/testKit";
import { localeStorageKey, type Locale } from "../../i18n";
import entryPage from "../../../index.html?raw";
import { AppRoot } from "./AppRoot";
import { scriptedDesktop } from "./testDesktop";

// The static boot page of index.html must be the boot state's markup, or
// the window would change its look when the script takes over.

const marker = "data-boot-hidden";

function bootPage(): Element {
  const page = new DOMParser().parseFromString(entryPage, "text/html").getElementById("root")?.firstElementChild;
  if (!page) throw new Error("index.html has no boot page in #root");
  return page;
}

/** The elements of the boot state that hold its words. */
const wordPlaces = "h1, label";

/**
 * An element's tree without its words: tags, attributes and children; in a
 * place of words, accessible names are words too.
 */
function shape(element: Element, inPlace = false): unknown {
  const words = inPlace || element.matches(wordPlaces);
  const attributes = [...element.attributes]
    .filter((attribute) => attribute.name !== marker)
    .map((attribute) => (words && attribute.name === "aria-label" ? attribute.name : `${attribute.name}=${attribute.value}`))
    .sort();
  return [element.tagName.toLowerCase(), attributes, [...element.children].map((child) => shape(child, words))];
}

/** The texts of the boot page that a person would see. */
function visibleTexts(element: Element): string[] {
  if (element.hasAttribute(marker)) return [];
  return [...element.childNodes].flatMap((node) =>
    node.nodeType === Node.TEXT_NODE ? [node.textContent?.trim() ?? ""].filter(Boolean)
    : node instanceof Element ? visibleTexts(node)
    : [],
  );
}

afterEach(() => {
  cleanup();
  window.localStorage.clear();
});

it.each<Locale>(["en", "zh-CN"])("is the markup the root first renders in %s, with no word shown", (locale) => {
  window.localStorage.setItem(localeStorageKey, locale);
  const desktop = scriptedDesktop({}, { hold: true });
  const { container } = renderInKit(<AppRoot desktop={desktop.store} />);
  const rendered = container.querySelector(".kit-app-shell");
  expect(rendered).not.toBeNull();
  expect(shape(bootPage())).toEqual(shape(rendered!));
  expect(visibleTexts(bootPage())).toEqual([]);
  // The boot page keeps the places of the words, hidden.
  const places = [...bootPage().querySelectorAll(wordPlaces)];
  expect(places.length).toBe(rendered!.querySelectorAll(wordPlaces).length);
  expect(places.every((place) => place.hasAttribute(marker))).toBe(true);
});
