import { Badge as KitBadge } from "@mantine/core";
import type { HTMLAttributes, ReactNode } from "react";
import "./Badge.css";

export type BadgeVariant = "neutral" | "accent" | "attention" | "success" | "warning";

export interface BadgeProps extends Omit<HTMLAttributes<HTMLDivElement>, "color"> {
  children?: ReactNode;
  variant?: BadgeVariant;
  size?: "sm" | "md";
}

/** A small pill with a count or a status word. */
export function Badge({ children, variant = "neutral", size = "sm", className, ...rest }: BadgeProps) {
  return (
    <KitBadge
      {...rest}
      variant={variant === "accent" ? "primary" : variant}
      size={size}
      radius="xl"
      className={className ? `kit-badge ${className}` : "kit-badge"}
    >
      {children}
    </KitBadge>
  );
}
