// A line break the person typed shows as one. Markdown joins the lines of
// a paragraph into one run of text, so that "first line", Enter, "second
// line" would show as "first line second line": in a message written in a
// composer where a plain Enter is a line break, that loses what was typed.
// So every line ending inside running text becomes a hard break. Blank
// lines still part paragraphs, and nothing else changes: code, formulas
// and the structure of lists and quotes keep their own line endings.

import type { Nodes, PhrasingContent, Root } from "mdast";

const LINE_ENDING = /\r\n|\r|\n/;

/** The text split at its line endings, with a hard break for each. */
function broken(value: string): PhrasingContent[] {
  const pieces: PhrasingContent[] = [];
  for (const [index, line] of value.split(LINE_ENDING).entries()) {
    if (index > 0) pieces.push({ type: "break" });
    if (line !== "") pieces.push({ type: "text", value: line });
  }
  return pieces;
}

/** Turns every line ending inside the tree's running text into a hard break. */
export function keepLineBreaks(tree: Root): void {
  const pending: Nodes[] = [tree];
  for (let node = pending.pop(); node !== undefined; node = pending.pop()) {
    if (!("children" in node)) continue;
    const children = node.children as Nodes[];
    if (children.some((child) => child.type === "text" && LINE_ENDING.test(child.value))) {
      node.children = children.flatMap((child) => (child.type === "text" && LINE_ENDING.test(child.value) ? broken(child.value) : [child])) as typeof node.children;
    }
    for (const child of node.children as Nodes[]) pending.push(child);
  }
}
