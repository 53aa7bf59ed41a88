import { Avatar as KitAvatar } from "@mantine/core";
import "./Avatar.css";

export type AvatarSize = "xsm" | "sm" | "md" | "lg";

export interface AvatarProps {
  /** The person's or agent's name: the fallback initials and the image text. */
  name: string;
  /** Picture address; without one (or when it fails) the initials show. */
  src?: string | null;
  size?: AvatarSize;
  className?: string;
}

/**
 * A round picture of a person or agent, or their initials. Its size and
 * colours come from the kit's style sheet by `data-size` (Avatar.css): given
 * to the library, they would become an inline style on every avatar, and an
 * avatar is made for every message shown (see `paddingAttributes`).
 */
export function Avatar({ name, src, size = "md", className }: AvatarProps) {
  return (
    <KitAvatar
      name={name}
      src={src || null}
      alt={name}
      imageProps={{ referrerPolicy: "no-referrer", loading: "lazy", decoding: "async" }}
      className={className ? `kit-avatar ${className}` : "kit-avatar"}
      data-size={size}
    />
  );
}
