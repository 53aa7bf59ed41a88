import { ActionIcon, Tooltip } from "@mantine/core";
import type { MouseEvent, ReactNode, Ref } from "react";
import type { ButtonSize, ButtonVariant, NativeButtonProps } from "./Button";
import "./IconButton.css";

export interface IconButtonProps extends NativeButtonProps {
  /** The accessible name, also shown as the tooltip. */
  label: string;
  /** A different tooltip text, or false for none. */
  tooltip?: string | false;
  icon: ReactNode;
  variant?: ButtonVariant;
  size?: ButtonSize;
  type?: "button" | "submit" | "reset";
  isDisabled?: boolean;
  isLoading?: boolean;
  onClick?: (event: MouseEvent<HTMLButtonElement>) => void;
  ref?: Ref<HTMLButtonElement>;
}

const iconButtonSize = { sm: "md", md: "lg", lg: "xl" } as const;

/** A button that shows only an icon; its label is its name and tooltip. */
export function IconButton({
  label, tooltip, icon, variant = "ghost", size = "md", type = "button",
  isDisabled, isLoading, className, ...rest
}: IconButtonProps) {
  const button = (
    <ActionIcon
      {...rest}
      type={type}
      aria-label={label}
      variant={variant}
      size={iconButtonSize[size]}
      disabled={isDisabled}
      loading={isLoading}
      loaderProps={{ type: "oval", "aria-hidden": true }}
      aria-busy={isLoading || undefined}
      className={className ? `kit-icon-button ${className}` : "kit-icon-button"}
    >
      {icon}
    </ActionIcon>
  );
  if (tooltip === false) return button;
  return (
    <Tooltip label={tooltip ?? label} openDelay={400} withinPortal events={{ hover: true, focus: true, touch: false }}>
      {button}
    </Tooltip>
  );
}
