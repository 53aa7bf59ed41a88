import { Radio, SegmentedControl as KitSegmentedControl } from "@mantine/core";
import type { ReactNode } from "react";
import "./Choice.css";

export interface SegmentedItem<V extends string> {
  value: V;
  label: ReactNode;
  isDisabled?: boolean;
}

export interface SegmentedControlProps<V extends string> {
  /** Accessible name of the group. */
  label: string;
  items: readonly SegmentedItem<V>[];
  value: V;
  onChange: (value: V) => void;
  isDisabled?: boolean;
  size?: "sm" | "md";
  isFullWidth?: boolean;
  className?: string;
}

/** A row of mutually exclusive options, one of them chosen. */
export function SegmentedControl<V extends string>({
  label, items, value, onChange, isDisabled, size = "sm", isFullWidth, className,
}: SegmentedControlProps<V>) {
  return (
    <KitSegmentedControl
      aria-label={label}
      data={items.map((item) => ({ value: item.value, label: item.label, disabled: item.isDisabled }))}
      value={value}
      onChange={(next) => onChange(next as V)}
      disabled={isDisabled}
      size={size}
      fullWidth={isFullWidth}
      className={className ? `kit-segmented ${className}` : "kit-segmented"}
    />
  );
}

export interface RadioItem<V extends string> {
  value: V;
  label: ReactNode;
  description?: ReactNode;
  isDisabled?: boolean;
}

export interface RadioListProps<V extends string> {
  label: ReactNode;
  description?: ReactNode;
  items: readonly RadioItem<V>[];
  /** The chosen value, or null while nothing is chosen. */
  value: V | null;
  onChange: (value: V) => void;
  isDisabled?: boolean;
  className?: string;
}

/** A labelled list of radio buttons. */
export function RadioList<V extends string>({
  label, description, items, value, onChange, isDisabled, className,
}: RadioListProps<V>) {
  return (
    <Radio.Group
      label={label}
      description={description}
      value={value}
      onChange={(next) => onChange(next as V)}
      className={className ? `kit-radio-list ${className}` : "kit-radio-list"}
    >
      <div className="kit-radio-items">
        {items.map((item) => (
          <Radio
            key={item.value}
            value={item.value}
            label={item.label}
            description={item.description}
            disabled={isDisabled || item.isDisabled}
          />
        ))}
      </div>
    </Radio.Group>
  );
}
