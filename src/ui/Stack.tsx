import { createElement, type CSSProperties, type HTMLAttributes, type ReactNode, type Ref } from "react";
import { padding as paddingValue, space, type Padding, type SpacingStep } from "./space";

export type StackElement =
  | "div" | "span" | "section" | "article" | "aside" | "header" | "footer" | "nav"
  | "main" | "form" | "label" | "p" | "ul" | "ol" | "li" | "dl" | "fieldset";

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
  noValidate?: boolean;
  htmlFor?: string;
  ref?: Ref<HTMLElement>;
  children?: ReactNode;
}

const justifyValue: Record<StackJustify, string> = {
  start: "flex-start",
  center: "center",
  end: "flex-end",
  between: "space-between",
  around: "space-around",
  evenly: "space-evenly",
};
const alignValue: Record<StackAlign, string> = {
  start: "flex-start",
  center: "center",
  end: "flex-end",
  stretch: "stretch",
  baseline: "baseline",
};

function stack(direction: "row" | "column", props: StackProps) {
  const {
    as = "div", gap, padding, paddingInline, paddingBlock, align, justify, wrap, grow,
    label, className, style, children, ...rest
  } = props;
  const own: CSSProperties = {
    gap: gap === undefined ? undefined : space(gap),
    padding: paddingValue(padding),
    paddingInline: paddingInline === undefined ? undefined : space(paddingInline),
    paddingBlock: paddingBlock === undefined ? undefined : space(paddingBlock),
    alignItems: align && alignValue[align],
    justifyContent: justify && justifyValue[justify],
    flexWrap: wrap ? "wrap" : undefined,
  };
  return createElement(
    as,
    {
      ...rest,
      "aria-label": label ?? rest["aria-label"],
      "data-direction": direction,
      "data-grow": grow || undefined,
      className: className ? `kit-stack ${className}` : "kit-stack",
      style: { ...own, ...style },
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
