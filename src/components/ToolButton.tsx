import { Icon, IconButton } from "../ui";
import { buttonSettings, LabeledButton, type LabeledButtonProps } from "./LabeledButton";

export interface ToolButtonProps extends LabeledButtonProps {
  /** Show the label as text; without it the label is the name and tooltip. */
  labeled?: boolean;
}

/** The one button of the views: a labelled button or an icon button. */
export function ToolButton({ labeled, ...props }: ToolButtonProps) {
  if (labeled) return <LabeledButton {...props} />;
  return <IconButton {...buttonSettings(props)} label={props.label} icon={<Icon source={props.icon} />} />;
}
