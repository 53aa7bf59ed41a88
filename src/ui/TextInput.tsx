import { CloseButton, TextInput as KitTextInput, Textarea } from "@mantine/core";
import type { ChangeEvent, InputHTMLAttributes, ReactNode, Ref, TextareaHTMLAttributes } from "react";

type NativeInputProps = Omit<
  InputHTMLAttributes<HTMLInputElement>,
  "type" | "value" | "onChange" | "size" | "disabled" | "required" | "spellCheck" | "color"
>;

export interface TextInputProps extends NativeInputProps {
  label: string;
  /** Keep the label for assistive technology only. */
  isLabelHidden?: boolean;
  type?: "text" | "search" | "url" | "password" | "email";
  description?: ReactNode;
  isRequired?: boolean;
  isDisabled?: boolean;
  /** Show a clear button while there is text. */
  hasClear?: boolean;
  startIcon?: ReactNode;
  hasSpellCheck?: boolean;
  value: string;
  onChange: (value: string, event?: ChangeEvent<HTMLInputElement>) => void;
  status?: "error";
  errorMessage?: ReactNode;
  /** Class of the input element itself. */
  inputClassName?: string;
  ref?: Ref<HTMLInputElement>;
}

/** A one-line text field with its label. */
export function TextInput({
  label, isLabelHidden, type = "text", description, isRequired, isDisabled, hasClear, startIcon,
  hasSpellCheck = false, value, onChange, status, errorMessage, className, inputClassName, ref, ...rest
}: TextInputProps) {
  const clear =
    hasClear && value !== "" && !isDisabled ? (
      <CloseButton size="sm" aria-label="Clear" onClick={() => onChange("")} onMouseDown={(e) => e.preventDefault()} />
    ) : undefined;
  return (
    <KitTextInput
      {...rest}
      ref={ref}
      type={type}
      label={label}
      labelProps={isLabelHidden ? { className: "kit-visually-hidden" } : undefined}
      description={description}
      required={isRequired}
      withAsterisk={isRequired}
      disabled={isDisabled}
      leftSection={startIcon}
      rightSection={clear}
      spellCheck={hasSpellCheck}
      value={value}
      onChange={(event) => onChange(event.currentTarget.value, event)}
      error={status === "error" ? (errorMessage ?? true) : undefined}
      className={className ? `kit-text-input ${className}` : "kit-text-input"}
      classNames={inputClassName ? { input: inputClassName } : undefined}
    />
  );
}

type NativeTextAreaProps = Omit<
  TextareaHTMLAttributes<HTMLTextAreaElement>,
  "value" | "onChange" | "disabled" | "required" | "color"
>;

export interface TextAreaProps extends NativeTextAreaProps {
  label: string;
  isLabelHidden?: boolean;
  description?: ReactNode;
  isRequired?: boolean;
  isDisabled?: boolean;
  rows?: number;
  value: string;
  onChange: (value: string, event?: ChangeEvent<HTMLTextAreaElement>) => void;
  status?: "error";
  errorMessage?: ReactNode;
  inputClassName?: string;
  ref?: Ref<HTMLTextAreaElement>;
}

/** A multi-line text field with its label. */
export function TextArea({
  label, isLabelHidden, description, isRequired, isDisabled, rows = 2, value, onChange,
  status, errorMessage, className, inputClassName, ref, ...rest
}: TextAreaProps) {
  return (
    <Textarea
      {...rest}
      ref={ref}
      label={label}
      labelProps={isLabelHidden ? { className: "kit-visually-hidden" } : undefined}
      description={description}
      required={isRequired}
      withAsterisk={isRequired}
      disabled={isDisabled}
      rows={rows}
      value={value}
      onChange={(event) => onChange(event.currentTarget.value, event)}
      error={status === "error" ? (errorMessage ?? true) : undefined}
      className={className ? `kit-text-area ${className}` : "kit-text-area"}
      classNames={inputClassName ? { input: inputClassName } : undefined}
    />
  );
}
