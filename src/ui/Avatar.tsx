import { Avatar as KitAvatar } from "@mantine/core";
import "./Avatar.css";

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
