import { Button as KitButton } from "@mantine/core";
import type { ButtonHTMLAttributes, MouseEvent, ReactNode, Ref } from "react";

export type ButtonVariant = "primary" | "secondary" | "ghost" | "destructive";
export type ButtonSize = "sm" | "md" | "lg";

/** The native button attributes a kit button passes through. */
export type NativeButtonProps = Omit<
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
