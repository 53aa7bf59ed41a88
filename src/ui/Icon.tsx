import type { ComponentType, SVGProps } from "react";

export type IconSource = ComponentType<SVGProps<SVGSVGElement> & { title?: string; titleId?: string }>;
export type IconColor =
  | "primary" | "secondary" | "disabled" | "accent" | "error" | "success" | "warning" | "inherit";

export interface IconProps {
  /** The icon artwork (an outline or solid icon component). */
  source: IconSource;
  /** Size in CSS pixels. */
  size?: number;
  color?: IconColor;
  /** An accessible title; without one the icon is decoration. */
  title?: string;
  className?: string;
}

/** An icon from the icon set, sized and coloured by the kit. */
export function Icon({ source: Source, size = 16, color = "inherit", title, className }: IconProps) {
  const label = title ? { role: "img", title } : { "aria-hidden": true as const };
  return (
    <Source
      {...label}
      focusable="false"
      width={size}
      height={size}
      className={className ? `kit-icon ${className}` : "kit-icon"}
      data-color={color}
    />
  );
}
