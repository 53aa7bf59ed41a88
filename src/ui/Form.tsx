import type { HTMLAttributes, KeyboardEvent, ReactNode, Ref } from "react";

/** Fields in which Enter sends their form, as it does in a form element. */
const ONE_LINE_FIELDS = new Set(["text", "search", "url", "tel", "email", "password", "number"]);

export interface FormProps extends Omit<HTMLAttributes<HTMLDivElement>, "onSubmit" | "role"> {
  /** Sends the form: Enter in one of its one-line fields. Its buttons send it with their own click. */
  onSubmit: () => void;
  ref?: Ref<HTMLDivElement>;
  children?: ReactNode;
}

/**
 * Fields sent together, with a form's keyboard: Enter in a one-line field
 * sends them, unless the field handled the key itself (a list's search
 * choosing an entry, say).
 *
 * It is deliberately not a form element. WebKitGTK's web process hands
 * every form attached to the page to its native DOM interface, which wraps
 * it in an object kept until the page unloads; the form and its whole
 * subtree stay with it. A view mounted on every visit would leave one
 * behind each time.
 */
export function Form({ onSubmit, onKeyDown, children, ...rest }: FormProps) {
  const keyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    onKeyDown?.(event);
    if (event.defaultPrevented || event.key !== "Enter" || event.nativeEvent.isComposing) return;
    const field = event.target;
    if (!(field instanceof HTMLInputElement) || !ONE_LINE_FIELDS.has(field.type)) return;
    event.preventDefault();
    onSubmit();
  };
  return (
    <div role="form" {...rest} onKeyDown={keyDown}>
      {children}
    </div>
  );
}
