import { CloseButton, TextInput as KitTextInput, Textarea } from "@mantine/core";
import type { ChangeEvent, InputHTMLAttributes, ReactNode, Ref, TextareaHTMLAttributes } from "react";
import "./kitCloseButton.css";
import "./kitInput.css";
import "./TextInput.css";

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
  /** The clear button's accessible name, in the page's language. */
  clearLabel?: string;
  startIcon?: ReactNode;
  hasSpellCheck?: boolean;
  /**
   * The field's text. Left out, the field keeps its own text: a secret is
   * never handed to the field, since a field given its text carries it in
   * its `value` attribute, in the page's markup.
   */
  value?: string;
  onChange: (value: string, event?: ChangeEvent<HTMLInputElement>) => void;
  status?: "error";
  errorMessage?: ReactNode;
  /** Class of the input element itself. */
  inputClassName?: string;
  ref?: Ref<HTMLInputElement>;
}

/** What a one-line and a multi-line field share: label, help, state and classes. */
interface FieldFrame {
  label: string;
  isLabelHidden?: boolean | undefined;
  description?: ReactNode;
  isRequired?: boolean | undefined;
  isDisabled?: boolean | undefined;
  status?: "error" | undefined;
  errorMessage?: ReactNode;
  className?: string | undefined;
  inputClassName?: string | undefined;
}

function frameProps(frame: FieldFrame, kitClass: string) {
  return {
    label: frame.label,
    labelProps: frame.isLabelHidden ? { className: "kit-visually-hidden" } : undefined,
    description: frame.description,
    required: frame.isRequired,
    withAsterisk: frame.isRequired,
    disabled: frame.isDisabled,
    error: frame.status === "error" ? (frame.errorMessage ?? true) : undefined,
    className: frame.className ? `${kitClass} ${frame.className}` : kitClass,
    classNames: frame.inputClassName ? { input: frame.inputClassName } : undefined,
  };
}

/** A one-line text field with its label. */
export function TextInput({
  label, isLabelHidden, type = "text", description, isRequired, isDisabled, hasClear, clearLabel = "Clear", startIcon,
  hasSpellCheck = false, value, onChange, status, errorMessage, className, inputClassName, ref, ...rest
}: TextInputProps) {
  const clear =
    hasClear && value !== undefined && value !== "" && !isDisabled ? (
      <CloseButton size="sm" aria-label={clearLabel} onClick={() => onChange("")} onMouseDown={(e) => e.preventDefault()} />
    ) : undefined;
  return (
    <KitTextInput
      {...rest}
      {...frameProps(
        { label, isLabelHidden, description, isRequired, isDisabled, status, errorMessage, className, inputClassName },
        "kit-text-input",
      )}
      ref={ref}
      type={type}
      leftSection={startIcon}
      rightSection={clear}
      spellCheck={hasSpellCheck}
      value={value}
      onChange={(event) => onChange(event.currentTarget.value, event)}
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
      {...frameProps(
        { label, isLabelHidden, description, isRequired, isDisabled, status, errorMessage, className, inputClassName },
        "kit-text-area",
      )}
      ref={ref}
      rows={rows}
      value={value}
      onChange={(event) => onChange(event.currentTarget.value, event)}
    />
  );
}
