import type { MouseEvent, Ref } from "react";
import { Button, Icon, type IconSource } from "../ui";

export interface LabeledButtonProps {
  label: string;
  icon: IconSource;
  onClick?: (event: MouseEvent<HTMLButtonElement>) => void;
  disabled?: boolean;
  busy?: boolean;
  primary?: boolean;
  destructive?: boolean;
  type?: "button" | "submit" | "reset";
  /** The button stands for the page that is shown. */
  current?: boolean;
  className?: string;
  ref?: Ref<HTMLButtonElement>;
}

/** The settings a view's button of either kind passes to the kit. */
export function buttonSettings({
  onClick, disabled, busy, primary, destructive, type = "button", current, className, ref,
}: LabeledButtonProps) {
  return {
    variant: destructive ? "destructive" : primary ? "primary" : "ghost",
    size: "md",
    type,
    isDisabled: disabled,
    isLoading: busy,
    onClick,
    className,
    ref,
    "aria-current": current ? ("page" as const) : undefined,
  } as const;
}

/**
 * A view's button that shows its label as text. It needs none of the icon
 * button's tooltip machinery, so the sign-in pages load without it.
 */
export function LabeledButton(props: LabeledButtonProps) {
  return <Button {...buttonSettings(props)} label={props.label} icon={<Icon source={props.icon} />} />;
}
