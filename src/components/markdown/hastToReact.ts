// From a finished HTML tree to React elements, as react-markdown makes
// them, and the count of what a tree holds.

import type { Nodes, Root } from "hast";
import { toJsxRuntime, type Components } from "hast-util-to-jsx-runtime";
import type { ReactNode } from "react";
import { Fragment, jsx, jsxs } from "react/jsx-runtime";

export type { Components };

/** The React elements of `tree`; `components` stand for the elements they name. */
export function toReact(tree: Root, components?: Partial<Components>): ReactNode {
  return toJsxRuntime(tree, { Fragment, jsx, jsxs, components, ignoreInvalidStyle: true, passKeys: true });
}

/** The nodes of the tree, itself included: what its React elements hold, roughly. */
export function countNodes(tree: Nodes): number {
  let count = 0;
  const pending: Nodes[] = [tree];
  for (let node = pending.pop(); node !== undefined; node = pending.pop()) {
    count += 1;
    if ("children" in node) for (const child of node.children) pending.push(child);
  }
  return count;
}
