import type { ReactNode } from "react";
import { Text } from "../ui";

/** A status line; nothing when it has nothing to say. */
export function Notice({ children }: { children?: ReactNode }) {
  if (children === undefined || children === null || children === false || children === "") return null;
  return (
    <Text as="p" role="status" className="notice" color="secondary">
      {children}
    </Text>
  );
}
