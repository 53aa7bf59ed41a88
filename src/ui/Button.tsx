import { ActionIcon, Button as KitButton, Tooltip } from "@mantine/core";
import type { ButtonHTMLAttributes, MouseEvent, ReactNode, Ref } from "react";

export type ButtonVariant = "primary" | "secondary" | "ghost" | "destructive";
export type ButtonSize = "sm" | "md" | "lg";

type NativeButtonProps = Omit<
  ButtonHTMLAttributes<HTMLButtonElement>,
  "type" | "disabled" | "children" | "color" | "onClick"
>;

export interface ButtonProps extends NativeButtonProps {
  label: ReactNode;
  /** Shown before the label (an `Icon`). */
  icon?: ReactNode;
  /** Shown after the label, for example a badge. */
  endContent?: ReactNode;
  variant?: ButtonVariant;
  size?: ButtonSize;
  type?: "button" | "submit" | "reset";
  isDisabled?: boolean;
  /** Shows a busy indicator and blocks clicks. */
  isLoading?: boolean;
  isFullWidth?: boolean;
  onClick?: (event: MouseEvent<HTMLButtonElement>) => void;
  ref?: Ref<HTMLButtonElement>;
}

const buttonSize = { sm: "xs", md: "sm", lg: "md" } as const;

/** A button with a visible label. */
export function Button({
  label, icon, endContent, variant = "secondary", size = "md", type = "button",
  isDisabled, isLoading, isFullWidth, className, ...rest
}: ButtonProps) {
  return (
    <KitButton
      {...rest}
      type={type}
      variant={variant}
      size={buttonSize[size]}
      disabled={isDisabled}
      loading={isLoading}
      loaderProps={{ type: "oval", "aria-hidden": true }}
      aria-busy={isLoading || undefined}
      fullWidth={isFullWidth}
      leftSection={icon}
      rightSection={endContent}
      className={className ? `kit-button ${className}` : "kit-button"}
    >
      {label}
    </KitButton>
  );
}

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
