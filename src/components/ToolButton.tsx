import type { MouseEvent, Ref } from "react";
import { Button, Icon, IconButton, type IconSource } from "../ui";

export interface ToolButtonProps {
  label: string;
  icon: IconSource;
  onClick?: (event: MouseEvent<HTMLButtonElement>) => void;
  disabled?: boolean;
  busy?: boolean;
  primary?: boolean;
  destructive?: boolean;
  type?: "button" | "submit" | "reset";
  /** Show the label as text; without it the label is the name and tooltip. */
  labeled?: boolean;
  /** The button stands for the page that is shown. */
  current?: boolean;
  className?: string;
  ref?: Ref<HTMLButtonElement>;
}

/** The one button of the views: a labelled button or an icon button. */
export function ToolButton({
  label, icon, onClick, disabled, busy, primary, destructive, type = "button", labeled, current, className, ref,
}: ToolButtonProps) {
  const variant = destructive ? "destructive" : primary ? "primary" : "ghost";
  const shared = {
    variant,
    size: "md",
    type,
    isDisabled: disabled,
    isLoading: busy,
    onClick,
    className,
    ref,
    "aria-current": current ? ("page" as const) : undefined,
  } as const;
  const glyph = <Icon source={icon} />;
  return labeled ? <Button {...shared} label={label} icon={glyph} /> : <IconButton {...shared} label={label} icon={glyph} />;
}
