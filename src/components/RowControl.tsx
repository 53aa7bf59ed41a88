import type { ButtonHTMLAttributes, ReactNode } from "react";
import { HStack } from "../ui";

export interface RowControlProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, "type"> {
  children?: ReactNode;
  /** Less space round the row, for dense lists. */
  compact?: boolean;
}

/** A list row that is one button. */
export function RowControl({ children, compact, className, ...rest }: RowControlProps) {
  const step = compact ? 2 : 3;
  return (
    <button {...rest} type="button" className={className ? `row-control ${className}` : "row-control"}>
      <HStack as="span" align="center" gap={step} padding={step}>
        {children}
      </HStack>
    </button>
  );
}
