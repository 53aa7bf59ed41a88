import { Modal } from "@mantine/core";
import { useCallback, useLayoutEffect, useRef, type ReactNode, type Ref } from "react";
import "./kitCloseButton.css";
import "./Dialog.css";

export interface DialogProps {
  isOpen: boolean;
  /** Called with false when the person asks to close (Escape, outside click, close button). */
  onOpenChange: (open: boolean) => void;
  /** "form" for a dialog that asks for input, "alert" for one that needs a decision. */
  purpose?: "form" | "alert";
  /** Width in CSS pixels. */
  width?: number;
  /** Id of the element that describes the dialog. */
  "aria-describedby"?: string;
  /** Receives the dialog element while it is shown. */
  dialogRef?: Ref<HTMLElement>;
  className?: string;
  children?: ReactNode;
}

// The underlying modal manages aria-describedby itself, so the description
// is applied to the element directly.
function describe(node: HTMLElement | null, description: string | undefined, purpose: DialogProps["purpose"]) {
  if (!node) return;
  if (description) node.setAttribute("aria-describedby", description);
  else node.removeAttribute("aria-describedby");
  if (purpose === "alert") node.setAttribute("role", "alertdialog");
}

function assignRef<T>(ref: Ref<T> | undefined, value: T | null) {
  if (typeof ref === "function") ref(value);
  else if (ref) (ref as { current: T | null }).current = value;
}

/** A modal dialog; a `DialogHeader` inside gives it its accessible name. */
export function Dialog({
  isOpen, onOpenChange, purpose = "form", width = 560, "aria-describedby": describedBy,
  dialogRef, className, children,
}: DialogProps) {
  const element = useRef<HTMLElement | null>(null);
  // The modal may mount its element after this component rendered, so the
  // element is described on attaching too, with the latest description.
  const described = useRef(describedBy);
  const attach = useCallback(
    (node: HTMLElement | null) => {
      element.current = node;
      describe(node, described.current, purpose);
      assignRef(dialogRef, node);
    },
    [dialogRef, purpose],
  );
  useLayoutEffect(() => {
    described.current = describedBy;
    describe(element.current, describedBy, purpose);
  });

  return (
    <Modal.Root
      opened={isOpen}
      onClose={() => onOpenChange(false)}
      size={width}
      centered
      trapFocus
      returnFocus
      closeOnEscape
      closeOnClickOutside
      className={className}
    >
      <Modal.Overlay className="kit-dialog-overlay" />
      {/* The class goes on the dialog's frame only: a plain class name would
          also go on the full-window wrapper around it, which then painted
          the dialog's colours over the dimmed page. */}
      <Modal.Content ref={attach} classNames={{ content: "kit-dialog" }} data-purpose={purpose}>
        {children}
      </Modal.Content>
    </Modal.Root>
  );
}

export interface DialogHeaderProps {
  title: ReactNode;
  /** When given, the header shows a close button that calls it with false. */
  onOpenChange?: (open: boolean) => void;
}

/** The dialog's title (its accessible name) and close button. */
export function DialogHeader({ title, onOpenChange }: DialogHeaderProps) {
  return (
    <Modal.Header className="kit-dialog-header">
      <Modal.Title component="h2" className="kit-dialog-title">
        {title}
      </Modal.Title>
      {onOpenChange && (
        <Modal.CloseButton aria-label="Close dialog" onClick={() => onOpenChange(false)} />
      )}
    </Modal.Header>
  );
}

/**
 * Scrolls the dialog that holds `element` just enough to show all of it
 * below the dialog's header, which stays at the top while the dialog
 * scrolls; moves nothing when it shows already. Outside a dialog it
 * scrolls the element into view the nearest way.
 */
export function revealInDialog(element: HTMLElement) {
  const dialog = element.closest<HTMLElement>(".kit-dialog");
  if (dialog === null) {
    element.scrollIntoView({ block: "nearest" });
    return;
  }
  const frame = dialog.getBoundingClientRect();
  const header = dialog.querySelector(".kit-layout-header, .kit-dialog-header");
  const top = Math.max(frame.top, header?.getBoundingClientRect().bottom ?? frame.top);
  const bottom = frame.top + dialog.clientTop + dialog.clientHeight;
  const box = element.getBoundingClientRect();
  if (box.top < top) dialog.scrollTop -= top - box.top;
  else if (box.bottom > bottom) dialog.scrollTop += Math.min(box.bottom - bottom, box.top - top);
}
