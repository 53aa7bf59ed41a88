import { createElement, type CSSProperties, type HTMLAttributes, type ReactNode, type Ref } from "react";
import { paddingAttributes, type Padding } from "./space";

export interface LayoutProps extends Omit<HTMLAttributes<HTMLDivElement>, "content"> {
  padding?: Padding;
  header?: ReactNode;
  /** A side panel before the content (a `LayoutPanel`). */
  startPanel?: ReactNode;
  /** The main region (a `LayoutContent`). */
  content?: ReactNode;
  ref?: Ref<HTMLDivElement>;
}

/** A full-height frame: an optional header over a start panel and content. */
export function Layout({ padding, header, startPanel, content, className, children, ...rest }: LayoutProps) {
  return (
    <div {...rest} {...paddingAttributes(padding)} className={className ? `kit-layout ${className}` : "kit-layout"}>
      {header !== undefined && <div className="kit-layout-header">{header}</div>}
      <div className="kit-layout-body">
        {startPanel}
        {content}
        {children}
      </div>
    </div>
  );
}

export interface LayoutContentProps extends HTMLAttributes<HTMLDivElement> {
  padding?: Padding;
  /** Scroll inside the region (the default) or let the content decide. */
  isScrollable?: boolean;
  /**
   * Make the region a labelled landmark that can take the keyboard focus,
   * so a scrolling region can be scrolled from the keyboard.
   */
  focusableLabel?: string;
  ref?: Ref<HTMLDivElement>;
}

export function LayoutContent({
  padding, isScrollable = true, focusableLabel, className, children, ...rest
}: LayoutContentProps) {
  const region = focusableLabel !== undefined ? { role: "region", "aria-label": focusableLabel, tabIndex: 0 } : {};
  return (
    <div
      {...region}
      {...rest}
      {...paddingAttributes(padding)}
      className={className ? `kit-layout-content ${className}` : "kit-layout-content"}
      data-scrollable={isScrollable || undefined}
    >
      {children}
    </div>
  );
}

export interface LayoutPanelProps extends HTMLAttributes<HTMLElement> {
  /** Width of the panel, as a CSS length. */
  width?: CSSProperties["width"];
  /** Draw a divider on the panel's end side. */
  hasDivider?: boolean;
  /** Accessible label; a labelled panel is a complementary landmark. */
  label?: string;
  padding?: Padding;
  ref?: Ref<HTMLElement>;
}

export function LayoutPanel({ width, hasDivider, label, padding, className, style, children, ...rest }: LayoutPanelProps) {
  const props = {
    "aria-label": label,
    ...rest,
    className: className ? `kit-layout-panel ${className}` : "kit-layout-panel",
    "data-divider": hasDivider || undefined,
    ...paddingAttributes(padding),
    // The width is any length the page gives; a panel is made once per page.
    style: width === undefined ? style : { width, ...style },
  };
  // A labelled panel is a landmark of its own.
  return createElement(label !== undefined ? "aside" : "div", props, children);
}
