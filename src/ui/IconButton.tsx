import { Loader, Tooltip, UnstyledButton } from "@mantine/core";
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

/**
 * A button that shows only an icon; its label is its name and tooltip. Its
 * look comes from the kit's style sheet by `data-variant` and `data-size`
 * (IconButton.css), never from an inline style: a conversation makes one
 * for every message it shows (see `paddingAttributes`).
 */
export function IconButton({
  label, tooltip, icon, variant = "ghost", size = "md", type = "button",
  isDisabled, isLoading, className, ...rest
}: IconButtonProps) {
  const blocked = isDisabled === true || isLoading === true;
  const classes = ["kit-icon-button", blocked ? undefined : "mantine-active", className].filter(Boolean).join(" ");
  const button = (
    <UnstyledButton
      {...rest}
      type={type}
      aria-label={label}
      aria-busy={isLoading || undefined}
      disabled={blocked}
      data-variant={variant}
      data-size={size}
      data-loading={isLoading || undefined}
      className={classes}
    >
      <span className="kit-icon-button-icon">{icon}</span>
      {isLoading && (
        <span className="kit-icon-button-loader" aria-hidden="true">
          <Loader type="oval" color="currentColor" size="calc(var(--kit-icon-button-size) * 0.55)" />
        </span>
      )}
    </UnstyledButton>
  );
  if (tooltip === false) return button;
  return (
    <Tooltip label={tooltip ?? label} openDelay={400} withinPortal events={{ hover: true, focus: true, touch: false }}>
      {button}
    </Tooltip>
  );
}
