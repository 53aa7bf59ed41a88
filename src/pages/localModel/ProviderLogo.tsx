// Small vendor marks drawn for this program in a 24 by 24 box. They are
// plain shape trees bundled with the page: nothing is fetched for a logo.

import { createElement, useId, type ReactNode } from "react";
import type { VendorKey } from "./providerVendor";

/** One shape: element name, attributes, children. */
export type LogoNode = readonly [
  name: string,
  attributes: Readonly<Record<string, string | number>>,
  children?: readonly LogoNode[],
];

export interface LogoEntry {
  /** Attributes of the drawing as a whole. */
  readonly fill?: string;
  readonly fillRule?: "evenodd" | "nonzero";
  readonly nodes: readonly LogoNode[];
}

const gradient = (id: string, from: string, to: string): LogoNode => [
  "linearGradient",
  { id, x1: 2, y1: 2, x2: 22, y2: 22, gradientUnits: "userSpaceOnUse" },
  [
    ["stop", { offset: 0, stopColor: from }],
    ["stop", { offset: 1, stopColor: to }],
  ],
];

export const LOGOS: Readonly<Record<VendorKey, LogoEntry>> = {
  // A ring of six rounded lobes around an open centre, in the text colour.
  openai: {
    fill: "currentColor",
    fillRule: "evenodd",
    nodes: [
      ["path", { d: "M12 2.5 20.2 7.25v9.5L12 21.5l-8.2-4.75v-9.5L12 2.5Zm0 3.2-5.45 3.15v6.3L12 18.3l5.45-3.15v-6.3L12 5.7Z" }],
      ["circle", { cx: 12, cy: 12, r: 2.2 }],
    ],
  },
  // A warm tile with an eight-ray spark.
  claude: {
    nodes: [
      ["rect", { x: 1, y: 1, width: 22, height: 22, rx: 6, fill: "#C96442" }],
      ["path", { d: "M12 5v14M5 12h14M7.05 7.05l9.9 9.9M16.95 7.05l-9.9 9.9", stroke: "#FFF7F0", strokeWidth: 2, strokeLinecap: "round" }],
    ],
  },
  // A blue tile with a wave under a dot.
  deepseek: {
    nodes: [
      ["rect", { x: 1, y: 1, width: 22, height: 22, rx: 6, fill: "#4D6BFE" }],
      ["path", { d: "M5 14c2.3-3 4.7-3 7 0s4.7 3 7 0", fill: "none", stroke: "#FFFFFF", strokeWidth: 2, strokeLinecap: "round" }],
      ["circle", { cx: 15.5, cy: 8.5, r: 1.6, fill: "#FFFFFF" }],
    ],
  },
  // A dark tile with an angled bracket and a bar.
  kimi: {
    nodes: [
      ["rect", { x: 1, y: 1, width: 22, height: 22, rx: 6, fill: "#16191E" }],
      ["path", { d: "M8 6.5v11M16 6.5 10.5 12l5.5 5.5", fill: "none", stroke: "#FFFFFF", strokeWidth: 2.2, strokeLinecap: "round", strokeLinejoin: "round" }],
      ["circle", { cx: 18, cy: 6.5, r: 1.4, fill: "#3FA0FF" }],
    ],
  },
  // A four-pointed star in a cool gradient.
  gemini: {
    nodes: [
      ["defs", {}, [gradient("fill", "#3D7BF4", "#A56BF0")]],
      ["path", { d: "M12 2c.9 5.1 4.9 9.1 10 10-5.1.9-9.1 4.9-10 10-.9-5.1-4.9-9.1-10-10 5.1-.9 9.1-4.9 10-10Z", fill: "url(#fill)" }],
    ],
  },
  // A violet hexagon with a notch.
  qwen: {
    nodes: [
      ["path", { d: "M12 2 20.66 7v10L12 22l-8.66-5V7L12 2Z", fill: "#615CED" }],
      ["path", { d: "M12 7.5 16 9.8v4.4L12 16.5l-4-2.3V9.8l4-2.3Z", fill: "none", stroke: "#FFFFFF", strokeWidth: 1.8, strokeLinejoin: "round" }],
    ],
  },
  // A blue tile with a zigzag.
  zhipu: {
    nodes: [
      ["rect", { x: 1, y: 1, width: 22, height: 22, rx: 6, fill: "#2D5BFF" }],
      ["path", { d: "M7 7.5h10l-10 9h10", fill: "none", stroke: "#FFFFFF", strokeWidth: 2.2, strokeLinecap: "round", strokeLinejoin: "round" }],
    ],
  },
  // A ring crossed by one slash, in the text colour.
  grok: {
    fill: "currentColor",
    fillRule: "evenodd",
    nodes: [
      ["path", { d: "M12 3a9 9 0 1 1 0 18 9 9 0 0 1 0-18Zm0 2.2a6.8 6.8 0 1 0 0 13.6 6.8 6.8 0 0 0 0-13.6Z" }],
      ["path", { d: "M18.6 3.9 20.1 5.4 5.4 20.1 3.9 18.6Z" }],
    ],
  },
  // Two overlapping beans.
  doubao: {
    nodes: [
      ["ellipse", { cx: 9.5, cy: 12, rx: 6.5, ry: 8.5, fill: "#1E7BF2" }],
      ["ellipse", { cx: 15, cy: 13, rx: 6, ry: 7, fill: "#2FC7B0", opacity: 0.9 }],
    ],
  },
  // Rising bars in a warm gradient.
  minimax: {
    nodes: [
      ["defs", {}, [gradient("fill", "#E4245F", "#F7A23B")]],
      ["path", { d: "M4 10.5a1.5 1.5 0 0 1 3 0v6a1.5 1.5 0 0 1-3 0v-6Zm4.5-4a1.5 1.5 0 0 1 3 0v11a1.5 1.5 0 0 1-3 0v-11Zm4.5 3a1.5 1.5 0 0 1 3 0v8a1.5 1.5 0 0 1-3 0v-8Zm4.5-5a1.5 1.5 0 0 1 3 0v15a1.5 1.5 0 0 1-3 0v-15Z", fill: "url(#fill)" }],
    ],
  },
  // Stacked blocks from amber to red.
  mistral: {
    nodes: [
      ["rect", { x: 3, y: 3, width: 5, height: 4.5, fill: "#FFCD29" }],
      ["rect", { x: 16, y: 3, width: 5, height: 4.5, fill: "#FFCD29" }],
      ["rect", { x: 3, y: 7.5, width: 18, height: 4.5, fill: "#FF9A1F" }],
      ["rect", { x: 3, y: 12, width: 18, height: 4.5, fill: "#FF6A12" }],
      ["rect", { x: 3, y: 16.5, width: 5, height: 4.5, fill: "#E63A10" }],
      ["rect", { x: 16, y: 16.5, width: 5, height: 4.5, fill: "#E63A10" }],
    ],
  },
};

/**
 * Gradient ids must be unique in the document, and one logo may be shown
 * several times at once: every id and every url(#id) reference of an entry
 * is given the prefix of the drawing it is part of.
 */
function scoped(value: string | number, prefix: string): string | number {
  return typeof value === "string" ? value.replace(/url\(#([^)]+)\)/g, `url(#${prefix}$1)`) : value;
}

function renderNode([name, attributes, children = []]: LogoNode, prefix: string, key: number): ReactNode {
  const props: Record<string, string | number> = { key };
  for (const [attribute, value] of Object.entries(attributes)) {
    props[attribute] = attribute === "id" ? `${prefix}${value}` : scoped(value, prefix);
  }
  return createElement(name, props, ...children.map((child, index) => renderNode(child, prefix, index)));
}

export interface ProviderLogoProps {
  vendor: VendorKey;
  /** Width and height in pixels. */
  size: number;
  className?: string;
}

/** The vendor's mark; decoration only, so hidden from assistive technology. */
export function ProviderLogo({ vendor, size, className }: ProviderLogoProps) {
  const prefix = `logo${useId().replace(/[^A-Za-z0-9_-]/g, "")}-`;
  const entry = LOGOS[vendor];
  return (
    <svg
      className={className ? `provider-logo ${className}` : "provider-logo"}
      data-provider={vendor}
      viewBox="0 0 24 24"
      width={size}
      height={size}
      fill={entry.fill}
      fillRule={entry.fillRule}
      aria-hidden="true"
      focusable="false"
    >
      {entry.nodes.map((node, index) => renderNode(node, prefix, index))}
    </svg>
  );
}
