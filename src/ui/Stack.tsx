import { createElement, type HTMLAttributes, type ReactNode, type Ref } from "react";
import { paddingAttributes, stepName, type Padding, type SpacingStep } from "./space";

export type StackElement =
  | "div" | "span" | "section" | "article" | "aside" | "header" | "footer" | "nav"
  | "main" | "label" | "p" | "ul" | "ol" | "li" | "dl" | "fieldset";

export type StackAlign = "start" | "center" | "end" | "stretch" | "baseline";
export type StackJustify = "start" | "center" | "end" | "between" | "around" | "evenly";

export interface StackProps extends Omit<HTMLAttributes<HTMLElement>, "role"> {
  /** The element to render; a div by default. */
  as?: StackElement;
  /** Space between children, in spacing steps. */
  gap?: SpacingStep;
  /** Padding in spacing steps: all round, or [block, inline]. */
  padding?: Padding;
  paddingInline?: SpacingStep;
  paddingBlock?: SpacingStep;
  align?: StackAlign;
  justify?: StackJustify;
  wrap?: boolean;
  /** Grow to fill the free space of a parent stack. */
  grow?: boolean;
  role?: string;
  /** Accessible label of the element. */
  label?: string;
  htmlFor?: string;
  ref?: Ref<HTMLElement>;
  children?: ReactNode;
}

// Spacing, alignment and wrapping travel as attributes that the kit's style
// sheet reads (kit.css), not as an inline style (see `paddingAttributes`).
function stack(direction: "row" | "column", props: StackProps) {
  const {
    as = "div", gap, padding, paddingInline, paddingBlock, align, justify, wrap, grow,
    label, className, children, ...rest
  } = props;
  return createElement(
    as,
    {
      ...rest,
      ...paddingAttributes(padding, paddingBlock, paddingInline),
      "aria-label": label ?? rest["aria-label"],
      "data-direction": direction,
      "data-gap": gap === undefined ? undefined : stepName(gap),
      "data-align": align,
      "data-justify": justify,
      "data-wrap": wrap || undefined,
      "data-grow": grow || undefined,
      className: className ? `kit-stack ${className}` : "kit-stack",
    },
    children,
  );
}

/** Children side by side. */
export function HStack(props: StackProps) {
  return stack("row", props);
}

/** Children one under the other. */
export function VStack(props: StackProps) {
  return stack("column", props);
}
