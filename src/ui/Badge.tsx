import { Avatar as KitAvatar, Badge as KitBadge } from "@mantine/core";
import type { HTMLAttributes, ReactNode } from "react";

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

export type AvatarSize = "xsm" | "sm" | "md" | "lg";
const avatarPixels: Record<AvatarSize, number> = { xsm: 20, sm: 24, md: 32, lg: 40 };

export interface AvatarProps {
  /** The person's or agent's name: the fallback initials and the image text. */
  name: string;
  /** Picture address; without one (or when it fails) the initials show. */
  src?: string | null;
  size?: AvatarSize;
  className?: string;
}

/** A round picture of a person or agent, or their initials. */
export function Avatar({ name, src, size = "md", className }: AvatarProps) {
  return (
    <KitAvatar
      name={name}
      src={src || null}
      alt={name}
      size={avatarPixels[size]}
      radius="xl"
      variant="neutral"
      imageProps={{ referrerPolicy: "no-referrer", loading: "lazy", decoding: "async" }}
      className={className ? `kit-avatar ${className}` : "kit-avatar"}
      data-size={size}
    />
  );
}
