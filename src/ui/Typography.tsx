import { createElement, type HTMLAttributes, type ReactNode, type Ref } from "react";

export type TextSize = "xsm" | "sm" | "md" | "lg";
export type TextColor =
  | "primary" | "secondary" | "inherit" | "disabled" | "accent" | "error" | "success" | "warning";
export type TextWeight = "regular" | "medium" | "semibold" | "bold";

export interface TextProps extends HTMLAttributes<HTMLElement> {
  as?: "span" | "p" | "div" | "label" | "time" | "strong" | "small" | "code" | "dd" | "dt";
  size?: TextSize;
  color?: TextColor;
  weight?: TextWeight;
  /** Clamp the text to this many lines (ellipsis after the last): 1 to 3. */
  maxLines?: 1 | 2 | 3;
  dateTime?: string;
  htmlFor?: string;
  ref?: Ref<HTMLElement>;
  children?: ReactNode;
}

/**
 * A run or block of text in the kit's type scale. Everything it is asked for
 * travels as attributes that the kit's style sheet reads, never as an inline
 * style (see `paddingAttributes`).
 */
export function Text({ as = "span", size, color, weight, maxLines, className, children, ...rest }: TextProps) {
  return createElement(
    as,
    {
      ...rest,
      className: className ? `kit-text ${className}` : "kit-text",
      "data-size": size,
      "data-color": color,
      "data-weight": weight,
      "data-clamp": maxLines,
    },
    children,
  );
}

export type HeadingLevel = 1 | 2 | 3;

export interface HeadingProps extends HTMLAttributes<HTMLHeadingElement> {
  level?: HeadingLevel;
  /** The level announced to assistive technology, when it differs. */
  accessibilityLevel?: 1 | 2 | 3 | 4 | 5 | 6;
  ref?: Ref<HTMLHeadingElement>;
  children?: ReactNode;
}

/** A section heading; its look follows its level. */
export function Heading({ level = 2, accessibilityLevel, className, children, ...rest }: HeadingProps) {
  return createElement(
    `h${level}`,
    {
      ...rest,
      "aria-level": accessibilityLevel !== undefined && accessibilityLevel !== level ? accessibilityLevel : undefined,
      className: className ? `kit-heading ${className}` : "kit-heading",
      "data-level": level,
    },
    children,
  );
}
